/*
 * Draws a filled triangle spanning the given box, its apex in the middle of the edge chosen by
 * side, and strokes an optional border over the fill.
 */
#include "utils/triangle_painter.h"

#include <QPainter>
#include <QPainterPath>

TrianglePainter::TrianglePainter(QColor color, ArrowSide side, std::optional<QColor> borderColor, double borderWidth)
    : color(color), side(side), borderColor(borderColor), borderWidth(borderWidth) {}

void TrianglePainter::paint(QPainter& canvas, QSizeF size) const {
  const double w = size.width();
  const double h = size.height();
  QPolygonF corners;
  switch (side) {
    case ArrowSide::up:
      // The base lies on the edge opposite the apex: a 10 by 6 box gives (0, 6), (5, 0) and (10,
      // 6).
      corners = {QPointF(0, h), QPointF(w / 2, 0), QPointF(w, h)};
      break;
    case ArrowSide::down:
      corners = {QPointF(0, 0), QPointF(w / 2, h), QPointF(w, 0)};
      break;
    case ArrowSide::left:
      corners = {QPointF(w, 0), QPointF(0, h / 2), QPointF(w, h)};
      break;
    case ArrowSide::right:
      corners = {QPointF(0, 0), QPointF(w, h / 2), QPointF(0, h)};
      break;
  }
  QPainterPath path;
  path.addPolygon(corners);
  // addPolygon leaves the outline open; without closing it the border would miss its third side.
  path.closeSubpath();
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.fillPath(path, color);
  // A fully transparent border is skipped. The stroke is centred on the outline, so half its width
  // falls outside the triangle.
  if (borderColor && borderColor->alpha() >= 1) {
    canvas.strokePath(path, QPen(*borderColor, borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  }
  canvas.restore();
}

bool TrianglePainter::shouldRepaint(const TrianglePainter& old) const {
  return color != old.color || side != old.side || borderColor != old.borderColor;
}
