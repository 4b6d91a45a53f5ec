/*
 * Finds a stroke's rectangle either from the fountain stroke geometry, when the stroke's algorithm
 * version is above 0 and precision is asked for, or by growing the box of its points by a margin.
 * Both results are moved by the stroke's page offset.
 */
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
  const StrokePointList::Extent extent = points.extent();
  const QRectF& box = extent.box;
  // Width 2 at widthScale 1 and peak pressure 1, around a box of 80 by 40, grows each side by 2 +
  // 10 + 0.01 = 12.01.
  const double grow =
      stroke.baseStrokeWidth * widthScale * extent.peakPressure + std::max(box.width(), box.height()) / 8 + 0.01;
  return box.adjusted(-grow, -grow, grow, grow).translated(stroke.offsetXOfPage, stroke.offsetYOfPage);
}

}  // namespace

QRectF strokeBounds(const DrawPath& stroke, bool preciseFountain, double widthScale) {
  if (stroke.pointList()->empty()) return QRectF(stroke.offsetXOfPage, stroke.offsetYOfPage, 0, 0);
  if (stroke.strokeAlgorithmVersion > 0 && preciseFountain) return preciseFountainBounds(stroke, widthScale);
  return estimatedBounds(stroke, widthScale);
}
