/*
 * Chooses the mouse cursor for a page tool and draws the pencil one. The extraction tool is tested
 * first, so it defers even when a pen type is given. Writing pens then follow the chosen style,
 * and everything else ends at the arrow.
 */
#include "utils/pdf_tool_cursor.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

bool isWritingPen(DrawToolType type) {
  return type == DrawToolType::pen || type == DrawToolType::ballPointPen || type == DrawToolType::marker;
}

}  // namespace

QPixmap pencilPixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The shape below is given on a 24-unit grid, so at size 48 each unit covers two pixels.
  painter.scale(size / 24.0, size / 24.0);
  // A pencil from the top right down to its tip in the bottom-left corner.
  QPainterPath body;
  body.moveTo(1, 23);
  body.lineTo(4, 15);
  body.lineTo(17, 2);
  body.lineTo(22, 7);
  body.lineTo(9, 20);
  body.closeSubpath();
  // The wider white stroke goes first; what the thinner black one leaves uncovered stays as a
  // light rim that shows on dark pages.
  painter.setPen(QPen(Qt::white, 2));
  painter.drawPath(body);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(QColor(0xFF, 0xC1, 0x07));
  painter.drawPath(body);
  painter.setBrush(Qt::black);
  painter.drawPolygon(QPolygonF({QPointF(1, 23), QPointF(2.5, 19), QPointF(5, 21.5)}));
  return pixmap;
}

const QCursor& pencilCursor() {
  // The hot spot is the tip's point on the 24-unit grid, which matches the pixmap only while it is
  // drawn at 24 pixels.
  static const QCursor cursor(pencilPixmap(24), 1, 23);
  return cursor;
}

std::optional<QCursor> resolvePdfToolCursor(std::optional<DrawToolType> penType, bool isExtractionTool,
                                            PenCursorStyle style) {
  if (isExtractionTool) return std::nullopt;
  if (!penType || !isWritingPen(*penType)) return QCursor(Qt::ArrowCursor);
  switch (style) {
    case PenCursorStyle::crosshair:
      return QCursor(Qt::CrossCursor);
    case PenCursorStyle::pencil:
      return pencilCursor();
    case PenCursorStyle::system:
      break;
  }
  return QCursor(Qt::ArrowCursor);
}
