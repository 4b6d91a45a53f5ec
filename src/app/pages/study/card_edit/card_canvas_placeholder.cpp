/*
 * Works out the pixel size of a card canvas from its options and places everything that shows it
 * in that one box: the live child view, the selection border and the painted content.
 * resolveStoredSize() gives the full size, resolveSize() shrinks it to a width, and _boxRect()
 * turns that into a rectangle inside the widget. New options and resizes both lay the child out
 * again and schedule a size report, which runs from the event loop.
 */
#include "pages/study/card_edit/card_canvas_placeholder.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// The border over the live canvas, so that the mark stays visible above
// its content; it takes no pointer input.
class CardCanvasSelectionMark : public QWidget {
 public:
  explicit CardCanvasSelectionMark(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The pen is centred on the line it draws, so half its width is taken off each side: a border
    // of 2 needs an inset of 1 to stay wholly inside the widget.
    const double inset = CardCanvasPlaceholder::selectionBorderWidth / 2;
    painter.setPen(QPen(QColor::fromRgba(CardCanvasPlaceholder::selectionBorderColor),
                        CardCanvasPlaceholder::selectionBorderWidth));
    painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
  }
};

bool isPress(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::TabletPress || type == QEvent::TouchBegin;
}

}  // namespace

CardCanvasPlaceholder::CardCanvasPlaceholder(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _selectionMark = new CardCanvasSelectionMark(this);
  _selectionMark->setVisible(_options.isSelected);
}

QSizeF CardCanvasPlaceholder::resolveStoredSize(const Options& options, double maxWidth) {
  QSizeF base(kCardCanvasDefaultWidth, kCardCanvasDefaultHeight);
  if (options.size) {
    base = *options.size;
  } else if (options.content) {
    base = resolveCardCanvasContentSize(*options.content);
  }
  const double factor = options.scale > 0 ? options.scale : 1;
  const double width =
      options.fillAvailableWidth && std::isfinite(maxWidth) ? maxWidth : base.width() * factor;
  return {std::max(width, 1.0), std::max(base.height() * factor, minimumBoxHeight)};
}

// Shrinks both sides by one factor and never enlarges: 400 by 200 at a maximum width of 300
// becomes 300 by 150. The minimum height is applied before this step, so a shrunk box may be lower
// than it.
QSizeF CardCanvasPlaceholder::resolveSize(const Options& options, double maxWidth) {
  const QSizeF stored = resolveStoredSize(options, maxWidth);
  if (options.scaleDownToFit && std::isfinite(maxWidth) && maxWidth < stored.width()) {
    return stored * (maxWidth / stored.width());
  }
  return stored;
}

void CardCanvasPlaceholder::setChild(QWidget* child) {
  if (_child == child) return;
  if (_child) _child->removeEventFilter(this);
  _child = child;
  if (_child) {
    _child->setParent(this);
    _child->installEventFilter(this);
    _child->show();
  }
  // A newly shown child would cover the mark, so the mark goes back on top.
  _selectionMark->raise();
  _layoutChild();
}

void CardCanvasPlaceholder::setContentPainter(ContentPainter painter) {
  _contentPainter = std::move(painter);
  update();
}

void CardCanvasPlaceholder::setOptions(Options options) {
  // The old size has to be taken before the options are replaced, as resolvedSize() reads them.
  const QSizeF before = resolvedSize();
  _options = std::move(options);
  _selectionMark->setVisible(_options.isSelected);
  if (resolvedSize() != before) updateGeometry();
  _layoutChild();
  update();
  _scheduleResolvedSizeReport();
}

QSize CardCanvasPlaceholder::sizeHint() const {
  // With an infinite width neither filling nor shrinking applies, so the hint is the natural size,
  // rounded up.
  const QSizeF stored = resolveStoredSize(_options, std::numeric_limits<double>::infinity());
  return {int(std::ceil(stored.width())), int(std::ceil(stored.height()))};
}

int CardCanvasPlaceholder::heightForWidth(int width) const {
  return int(std::ceil(resolveSize(_options, width).height()));
}

QRectF CardCanvasPlaceholder::_boxRect() const {
  const QSizeF box = resolvedSize();
  // Left-aligned and centred vertically: a box 60 high in a widget 100 high starts at y = 20.
  return {QPointF(0, (height() - box.height()) / 2), box};
}

void CardCanvasPlaceholder::_layoutChild() {
  const QRect box = _boxRect().toAlignedRect();
  if (_child) _child->setGeometry(box);
  _selectionMark->setGeometry(box);
  _selectionMark->raise();
}

void CardCanvasPlaceholder::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF box = _boxRect();
  painter.fillRect(box, _options.backgroundColor);
  if (_options.isSelected) {
    const double inset = selectionBorderWidth / 2;
    painter.setPen(QPen(QColor::fromRgba(selectionBorderColor), selectionBorderWidth));
    painter.drawRect(box.adjusted(inset, inset, -inset, -inset));
  }
  if (!_contentPainter) return;
  const QSizeF stored = resolveStoredSize(_options, width());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.setClipRect(QRectF(QPointF(), box.size()));
  // Both axes use the width ratio, so the painter can draw in stored units and keep its
  // proportions.
  if (stored.width() > 0) painter.scale(box.width() / stored.width(), box.width() / stored.width());
  _contentPainter(painter, stored);
  painter.restore();
}

void CardCanvasPlaceholder::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _layoutChild();
  _scheduleResolvedSizeReport();
}

void CardCanvasPlaceholder::_scheduleResolvedSizeReport() {
  // Several resizes before the timer fires share one report, which reads the size and the callback
  // only then.
  if (!_options.onResolvedSize || _reportScheduled) return;
  _reportScheduled = true;
  // Told after the layout pass, never inside it.
  QTimer::singleShot(0, this, [this] {
    _reportScheduled = false;
    if (_options.onResolvedSize) _options.onResolvedSize(resolvedSize());
  });
}

void CardCanvasPlaceholder::mousePressEvent(QMouseEvent* event) {
  if (_options.onTap && _boxRect().contains(event->position())) {
    _options.onTap();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

bool CardCanvasPlaceholder::eventFilter(QObject* watched, QEvent* event) {
  // A press on the live canvas still counts as a tap on its box; the
  // canvas gets the press as well.
  if (watched == _child && isPress(event->type()) && _options.onTap) {
    // Deferred so that the canvas handles the press before onTap can change anything around it.
    QTimer::singleShot(0, this, [this] {
      if (_options.onTap) _options.onTap();
    });
  }
  return QWidget::eventFilter(watched, event);
}
