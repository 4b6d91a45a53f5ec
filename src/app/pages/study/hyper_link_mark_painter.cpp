/*
 * Underlines link rectangles with dots. Each link can hold rectangles on several pages, so paint
 * filters them by page number, shifts them by the origin and sizes the dots by the rectangle's
 * height; the canvas state is restored afterwards.
 */
#include "pages/study/hyper_link_mark_painter.h"

#include <QLineF>
#include <QPainter>

namespace {
const QColor markColor = QColor::fromRgba(0xFF448AFF);
constexpr double tallLine = 12;
}  // namespace

void HyperLinkMarkPainter::paint(QPainter& canvas, const std::vector<std::shared_ptr<HyperLink>>& links,
                                 qint64 pageNumber, QPointF origin) {
  canvas.save();
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(markColor);
  for (const auto& link : links) {
    for (const HyperLinkRectInfo& info : link->pos) {
      if (info.pageNumber != pageNumber) continue;
      const QRectF rect = info.rect.translated(origin);
      const bool tall = rect.height() > tallLine;
      const double y = rect.bottom() + (tall ? 3 : 2);
      drawDottedUnderline(canvas, {rect.left(), y}, {rect.right(), y}, tall ? 4 : 3, tall ? 1.8 : 1.3);
    }
  }
  canvas.restore();
}

void HyperLinkMarkPainter::drawDottedUnderline(QPainter& canvas, QPointF start, QPointF end, double gap,
                                               double radius) {
  const QLineF line(start, end);
  const double length = line.length();
  // Also keeps the division below from dividing by zero.
  if (length <= 0) return;
  const QPointF unit = (end - start) / length;
  const double step = 2 * radius + gap;
  double distance = 0;
  for (; distance <= length; distance += step) canvas.drawEllipse(start + unit * distance, radius, radius);
  // The loop has stepped once past the last dot. With length 20, radius 1.3 and gap 3 the step is
  // 5.6, dots fall at 0, 5.6, 11.2 and 16.8, and one more is added at 20.
  if (distance - step < length) canvas.drawEllipse(end, radius, radius);
}
