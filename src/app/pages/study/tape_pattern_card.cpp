/*
 * Paints a selectable picture card for one texture style. The constructor loads the thumbnail
 * once, and each paint asks the _isCurrent callback whether this card is the chosen one. As the
 * card stores no selection of its own, whoever changes the selection must call update() on it.
 */
#include "pages/study/tape_pattern_card.h"

#include "pages/study/tool_bar_helper.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double patternCornerRadius = 10;

}  // namespace

QString TapePatternCard::thumbnailOf(ETextureStyle style) {
  switch (style) {
    case ETextureStyle::type2:
      return QStringLiteral(":/assets/tape_texture2.jpeg");
    case ETextureStyle::type3:
      return QStringLiteral(":/assets/tape_texture3.jpeg");
    default:
      return QStringLiteral(":/assets/tape_texture1.jpeg");
  }
}

TapePatternCard::TapePatternCard(ETextureStyle style, QColor accent, std::function<bool()> isCurrent, QWidget* parent)
    : QAbstractButton(parent), _style(style), _accent(accent), _isCurrent(std::move(isCurrent)),
      _thumbnail(thumbnailOf(style)) {
  setObjectName(QStringLiteral("tape_pattern_%1").arg(int(style)));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(48);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TapePatternCard::sizeHint() const { return QSize(72, 48); }

void TapePatternCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // An empty callback counts as not current, so the card then gets the thin frame.
  const bool current = _isCurrent && _isCurrent();
  const double frame = current ? 2 : 1;
  // A stroke is centred on its path, so the box shrinks by half the pen width to keep the frame
  // inside the widget. A 72 x 48 card with the 2-pixel frame gets a box of 70 x 46.
  const QRectF box = QRectF(rect()).adjusted(frame / 2, frame / 2, -frame / 2, -frame / 2);
  QPainterPath clip;
  clip.addRoundedRect(box, patternCornerRadius, patternCornerRadius);
  if (!_thumbnail.isNull()) {
    // The clip must be gone before the frame is drawn, or the outer half of the stroke would be
    // cut off.
    painter.save();
    painter.setClipPath(clip);
    // Cropped to fill: the thumbnail scaled to cover the card, centred.
    const QSizeF covered = QSizeF(_thumbnail.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // A 200 x 100 picture in a 70 x 46 box is scaled to 92 x 46, and the clip hides 11 pixels on
    // the left and on the right.
    painter.drawImage(QRectF(box.center() - QPointF(covered.width() / 2, covered.height() / 2), covered), _thumbnail);
    painter.restore();
  }
  painter.setPen(QPen(current ? _accent : ToolBarHelper::toolSettingBorderColor(*this), frame));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(clip);
}
