/*
 * Draws a selectable card and passes taps to a callback, but stores no selected state itself. Each
 * paint asks isCurrent again, so a change made elsewhere shows once the card repaints, which a tap
 * or a followed source requests.
 */
#include "pages/study/tool_choice_card.h"

#include "pages/study/tool_bar_helper.h"

ToolChoiceCard::ToolChoiceCard(Options options, QWidget* parent) : QAbstractButton(parent), _options(std::move(options)) {
  setText(_options.label);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(_options.height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The callback runs before update, so the repaint is requested with the new choice already set.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_options.onTap) _options.onTap();
    update();
  });
}

QSize ToolChoiceCard::sizeHint() const { return QSize(80, _options.height); }

void ToolChoiceCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool current = isCurrent();
  const QColor idleText = ToolBarHelper::toolSettingLabelColor(*this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(current ? ToolBarHelper::toolSettingAccentColor(*this) : ToolBarHelper::toolSettingCardColor(*this));
  painter.drawRoundedRect(QRectF(rect()), 12, 12);

  QFont font = this->font();
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int gap = _options.mark ? 6 : 0;
  const int markWidth = _options.mark ? markSize : 0;
  // Keeps 8 free at each side: a card 80 wide with a mark leaves 80 - 16 - 24 - 6 = 34 for the
  // label. The floor of 0 keeps a very narrow card from asking for a negative width.
  const int room = std::max(0, width() - 16 - markWidth - gap);
  const QString label = metrics.elidedText(_options.label, Qt::ElideRight, room);
  const int contentWidth = markWidth + gap + metrics.horizontalAdvance(label);
  // Mark and label are centred as one group, measured after the label was cut.
  const double left = (width() - contentWidth) / 2.0;
  if (_options.mark) {
    const QColor markColor = current ? QColor(Qt::white) : _options.markColor.value_or(idleText);
    _options.mark(painter, QRectF(left, (height() - markSize) / 2.0, markSize, markSize), markColor);
  }
  painter.setPen(current ? QColor(Qt::white) : idleText);
  painter.drawText(QRectF(left + markWidth + gap, 0, contentWidth - markWidth - gap + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
}
