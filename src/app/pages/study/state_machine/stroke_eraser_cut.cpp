/*
 * Measures the points of a stroke one by one against a round eraser, either to learn whether one
 * is reached or to split the stroke at those that are. Both modes take the distance from reachOf
 * but differ on the rim: reachesAnyPoint counts a point exactly at that distance, survivingRuns
 * keeps it.
 */
#include "pages/study/state_machine/stroke_eraser_cut.h"

#include "utils/stroke_bounds.h"

#include <QRectF>

namespace stroke_eraser_cut {
namespace {

// With a base width of 2, scale 1, pressure 0.5 and radius 10 the reach is 0.5 + 10 = 10.5.
double reachOf(const DrawPath& stroke, const StrokePoint& point, double radius, double widthScale) {
  return stroke.baseStrokeWidth * widthScale * 0.5 * point.pressure + radius;
}

double squaredDistance(QPointF a, QPointF b) {
  const QPointF d = a - b;
  return d.x() * d.x() + d.y() * d.y();
}

// Edges that only touch do not overlap.
bool boxesOverlap(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// Grown by half the full width, as for pressure 1, and moved from the stroke's own coordinates
// into the document.
QRectF inkBox(const DrawPath& stroke, QPointF origin, double widthScale) {
  const StrokePointList& points = *stroke.pointList();
  QRectF box = points.extent().box;
  const double half = stroke.baseStrokeWidth * widthScale / 2;
  return box.adjusted(-half, -half, half, half).translated(origin);
}

}  // namespace

bool reachesAnyPoint(const DrawPath& stroke, QPointF origin, QPointF centre, double radius, double widthScale) {
  for (const StrokePoint& point : stroke.pointList()->points()) {
    const double reach = reachOf(stroke, point, radius, widthScale);
    if (squaredDistance(origin + QPointF(point.x, point.y), centre) <= reach * reach) return true;
  }
  return false;
}

std::optional<std::vector<Run>> survivingRuns(const DrawPath& stroke, QPointF origin, QPointF centre, double radius,
                                              double widthScale) {
  const StrokePointList& points = *stroke.pointList();
  if (points.empty()) return std::nullopt;
  const QRectF eraser(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
  // Spares the walk over the points when the eraser is nowhere near the stroke.
  if (!boxesOverlap(inkBox(stroke, origin, widthScale), eraser)) return std::nullopt;
  std::vector<Run> runs;
  Run run;
  const auto close = [&] {
    if (run.size() >= 2) runs.push_back(std::move(run));
    // A moved-from vector has no guaranteed content, so it is emptied before the next run.
    run.clear();
  };
  for (const StrokePoint& point : points.points()) {
    const double reach = reachOf(stroke, point, radius, widthScale);
    if (squaredDistance(origin + QPointF(point.x, point.y), centre) < reach * reach) {
      close();
    } else {
      run.push_back(point);
    }
  }
  close();
  // One run holding all points means nothing was cut. With the third of seven points reached, runs
  // of 2 and 4 remain instead.
  if (runs.size() == 1 && runs.front().size() == points.size()) return std::nullopt;
  return runs;
}

}  // namespace stroke_eraser_cut
