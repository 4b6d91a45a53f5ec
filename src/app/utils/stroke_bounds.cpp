#include "utils/stroke_bounds.h"

#include "folira/drawpath/fountain_stroke_geometry.h"

#include <algorithm>

namespace {

QRectF preciseFountainBounds(const DrawPath& stroke, double widthScale) {
  const bool onPage = stroke.positionType == EPositionType::pdfPage;
  const double width = onPage && widthScale == pointsPerMillimetre ? stroke.baseStrokeWidth * 72 / 25.4
                                                                   : stroke.baseStrokeWidth * widthScale;
  const double scale = onPage ? pointsPerMillimetre : 1.0;
  return FountainStrokeGeometry::bounds(stroke.strokeKey(), *stroke.pointList(), stroke.traceCalmness, width, scale)
      .translated(stroke.offsetXOfPage, stroke.offsetYOfPage);
}

QRectF estimatedBounds(const DrawPath& stroke, double widthScale) {
  const StrokePointList& points = *stroke.pointList();
  double left = points.front().x, right = left;
  double top = points.front().y, bottom = top;
  double pressure = 1;
  for (const StrokePoint& point : points.points()) {
    left = std::min(left, point.x);
    right = std::max(right, point.x);
    top = std::min(top, point.y);
    bottom = std::max(bottom, point.y);
    pressure = std::max(pressure, point.pressure);
  }
  const double grow =
      stroke.baseStrokeWidth * widthScale * pressure + std::max(right - left, bottom - top) / 8 + 0.01;
  return QRectF(QPointF(left - grow, top - grow), QPointF(right + grow, bottom + grow))
      .translated(stroke.offsetXOfPage, stroke.offsetYOfPage);
}

}  // namespace

QRectF strokeBounds(const DrawPath& stroke, bool preciseFountain, double widthScale) {
  if (stroke.pointList()->empty()) return QRectF(stroke.offsetXOfPage, stroke.offsetYOfPage, 0, 0);
  if (stroke.strokeAlgorithmVersion > 0 && preciseFountain) return preciseFountainBounds(stroke, widthScale);
  return estimatedBounds(stroke, widthScale);
}
