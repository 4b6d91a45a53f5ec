/*
 * Keeps the full string apart from the text QLabel shows and cuts it anew when the size, font or
 * style changes. The preferred width is measured from the full string, so a cut label still asks
 * for the room it needs.
 */
#include "pages/widgets/elided_label.h"

#include <QEvent>

ElidedLabel::ElidedLabel(QString text, QWidget* parent) : QLabel(parent), _full(std::move(text)) {
  setToolTip(_full);
  _elide();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QSize ElidedLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  return {fontMetrics().horizontalAdvance(_full) + margins.left() + margins.right() + 2 * margin(),
          QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  _elide();
}

// A style sheet sets the font only once the label is polished.
void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) _elide();
}

void ElidedLabel::_elide() {
  const QString shown = fontMetrics().elidedText(_full, Qt::ElideRight, std::max(contentsRect().width() - 2 * margin(), 0));
  // setText can set off another layout pass, so an unchanged text is left alone.
  if (shown != text()) setText(shown);
}
