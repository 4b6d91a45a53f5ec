/*
 * Draws a small pill with a plus mark and a caption that follows the pointer during a file drag.
 * Size and font are settled once in the constructor; after that showBeside only moves and shows
 * the widget, and paintEvent draws everything from the same layout constants. The badge starts
 * hidden, and its owner hides it again.
 */
#include "services/import/file_drop_badge.h"

#include "theme/app_theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kHeight = 26;
constexpr int kMarkSize = 14;
constexpr int kPadding = 8;
constexpr int kGap = 6;
const QPoint kPointerOffset(14, 18);
const QColor kMarkColor(0x1F, 0x6F, 0xEB);

}  // namespace

FileDropBadge::FileDropBadge(QWidget& window) : QWidget(&window) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  QFont captionFont = font();
  captionFont.setPixelSize(13);
  setFont(captionFont);
  const int textWidth = QFontMetrics(captionFont).horizontalAdvance(caption);
  // 38 pixels plus the caption's width. The text is measured in the very font that was set above,
  // so the two must change together.
  setFixedSize(kPadding + kMarkSize + kGap + textWidth + kPadding + 2, kHeight);
  hide();
}

void FileDropBadge::showBeside(QPoint pointer) {
  const QWidget* window = parentWidget();
  QPoint at = pointer + kPointerOffset;
  // The inner max keeps the upper bound from falling below 0 in a window smaller than the badge,
  // which std::clamp does not allow. In a window 400 wide, a badge 70 wide with the pointer at 390
  // moves from 404 back to 330.
  at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - width())));
  at.setY(std::clamp(at.y(), 0, std::max(0, window->height() - height())));
  move(at);
  // Siblings created after the badge would otherwise cover it.
  raise();
  show();
}

void FileDropBadge::paintEvent(QPaintEvent*) {
  const bool dark = AppTheme::isDarkAt(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inward, so that the one-pixel outline lies on whole pixels and is not clipped at
  // the edge.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(dark ? QColor(0x5A, 0x5F, 0x69) : QColor(0xC8, 0xCD, 0xD6), 1));
  painter.setBrush(dark ? QColor(0x2B, 0x2F, 0x36) : QColor(0xFF, 0xFF, 0xFF));
  painter.drawRoundedRect(pill, 6, 6);

  const QRectF mark(kPadding, (kHeight - kMarkSize) / 2.0, kMarkSize, kMarkSize);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kMarkColor);
  painter.drawEllipse(mark);
  painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
  const QPointF centre = mark.center();
  painter.drawLine(centre - QPointF(3.5, 0), centre + QPointF(3.5, 0));
  painter.drawLine(centre - QPointF(0, 3.5), centre + QPointF(0, 3.5));

  painter.setPen(dark ? QColor(0xE6, 0xE8, 0xEC) : QColor(0x1F, 0x23, 0x29));
  const QRect text(kPadding + kMarkSize + kGap, 0, width() - kPadding - kMarkSize - kGap, kHeight);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, caption);
}
