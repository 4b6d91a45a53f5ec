/*
 * Reduces a pen path to signed horizontal runs, judges from the runs and the bounds whether it is
 * a deleting scribble, and tests single glyphs for fitting size and for contact. The list made by
 * collectHorizontalRuns feeds the gesture and size tests, while the contact test walks the points
 * themselves. Nothing is remembered between calls.
 */
#include "pages/study/state_machine/strike_delete_gesture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace strike_delete_gesture {
namespace {

constexpr double jitter = 0.5;
constexpr double shortestRun = 12;
constexpr double epsilon = 1e-6;

using Polygon = std::array<QPointF, 5>;

double cross(QPointF u, QPointF v) { return u.x() * v.y() - u.y() * v.x(); }

// Corners clockwise from the top-left, rotated about the centre, closed.
Polygon rotatedRectCorners(const QRectF& rect, double angle) {
  const QPointF c = rect.center();
  const double cosA = std::cos(angle), sinA = std::sin(angle);
  const auto turn = [&](QPointF corner) {
    const QPointF d = corner - c;
    return c + QPointF(d.x() * cosA - d.y() * sinA, d.x() * sinA + d.y() * cosA);
  };
  const QPointF first = turn(rect.topLeft());
  // The first corner is repeated at the end so that loops over edges can pair i with i + 1 without
  // wrapping round.
  return {first, turn(rect.topRight()), turn(rect.bottomRight()), turn(rect.bottomLeft()), first};
}

// Inside or on an edge.
bool isPointInsideConvexPolygon(QPointF p, const Polygon& polygon) {
  // The cross product tells on which side of an edge the point lies. Inside a convex shape the
  // side is the same for all edges, so the first clear sign becomes the reference and a differing
  // one means outside. This works for either winding.
  double reference = 0;
  for (std::size_t i = 0; i + 1 < polygon.size(); ++i) {
    const QPointF a = polygon[i], b = polygon[i + 1];
    const double c = (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
    if (std::abs(c) < epsilon) continue;
    if (reference == 0)
      reference = c;
    else if ((c > 0) != (reference > 0))
      return false;
  }
  return true;
}

// The cross product near zero puts p on the line through a and b. The dot product is negative when
// the vectors from the two ends to p point against each other, which holds only between the ends,
// and zero at an end.
bool isPointOnSegment(QPointF a, QPointF b, QPointF p) {
  const QPointF pa = p - a, pb = p - b;
  return std::abs(cross(b - a, pa)) <= epsilon && pa.x() * pb.x() + pa.y() * pb.y() <= epsilon;
}

bool strictlyOpposite(double a, double b) { return (a > 0 && b < 0) || (a < 0 && b > 0); }

bool segmentsIntersect(QPointF p1, QPointF p2, QPointF q1, QPointF q2) {
  const double d1 = cross(p2 - p1, q1 - p1), d2 = cross(p2 - p1, q2 - p1);
  const double d3 = cross(q2 - q1, p1 - q1), d4 = cross(q2 - q1, p2 - q1);
  // In a proper crossing the ends of each segment lie on opposite sides of the other. Touching
  // ends and overlapping collinear segments give zeros here and are left to the point tests below.
  if (strictlyOpposite(d1, d2) && strictlyOpposite(d3, d4)) return true;
  return isPointOnSegment(p1, p2, q1) || isPointOnSegment(p1, p2, q2) || isPointOnSegment(q1, q2, p1) ||
         isPointOnSegment(q1, q2, p2);
}

bool segmentIntersectsPolygon(QPointF a, QPointF b, const Polygon& polygon) {
  for (std::size_t i = 0; i + 1 < polygon.size(); ++i)
    if (segmentsIntersect(a, b, polygon[i], polygon[i + 1])) return true;
  return false;
}

double polylineLength(const std::vector<QPointF>& path) {
  double length = 0;
  for (std::size_t i = 1; i < path.size(); ++i)
    length += std::hypot(path[i].x() - path[i - 1].x(), path[i].y() - path[i - 1].y());
  return length;
}

// Walks the path and uses up the distance step by step. The path must hold at least one point; a
// distance left over at the end, as from rounding, yields the last point.
QPointF pointAtLength(const std::vector<QPointF>& path, double at) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    const QPointF d = path[i] - path[i - 1];
    const double step = std::hypot(d.x(), d.y());
    // A step between two equal points has length 0 and would divide by zero, so its start is
    // returned.
    if (at <= step) return step > 0 ? path[i - 1] + d * (at / step) : path[i - 1];
    at -= step;
  }
  return path.back();
}

bool sameSign(double a, double b) { return (a > 0) == (b > 0); }

// Some three consecutive runs alternate in sign and pass the test.
template <typename Accept>
bool anyAlternatingWindow(const std::vector<double>& runs, Accept accept) {
  // Written as i + 2 < size because size - 2 would wrap round for lists shorter than two.
  for (std::size_t i = 0; i + 2 < runs.size(); ++i)
    if (sameSign(runs[i], runs[i + 2]) && !sameSign(runs[i], runs[i + 1]) && accept(runs[i], runs[i + 1], runs[i + 2]))
      return true;
  return false;
}

}  // namespace

// For x values 0, 20, 20.3, 5, 30 the steps are 20, 0.3, -15.3 and 25. The 0.3 is skipped and the
// runs are 20, -15.3 and 25, which is one alternating window.
std::vector<double> collectHorizontalRuns(const std::vector<QPointF>& points) {
  std::vector<double> runs;
  double current = 0;
  const auto close = [&] {
    if (std::abs(current) >= shortestRun) runs.push_back(current);
  };
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double step = points[i].x() - points[i - 1].x();
    // A skipped step neither lengthens nor ends the current run, so a tremble at a turning point
    // does not split it.
    if (std::abs(step) < jitter) continue;
    if (current != 0 && !sameSign(step, current)) {
      close();
      current = step;
    } else {
      current += step;
    }
  }
  // The last run has no turn after it to close it.
  close();
  return runs;
}

bool hasThreePhaseHorizontalStrike(const std::vector<double>& runs) {
  return anyAlternatingWindow(runs, [](double, double, double) { return true; });
}

bool isStrikeDeleteGesture(std::size_t pointCount, const QRectF& strikeBounds, const std::vector<double>& runs) {
  // Up to a width of 46.8 the 1.3 ratio sets the height limit, then the fixed 36, and from about
  // 55.4 the 0.65 share. A 40 by 30 scribble passes, since 40 >= 39 and 30 <= 36; a 60 by 45 one
  // fails, since 45 > 39.
  const double w = strikeBounds.width(), h = strikeBounds.height();
  return pointCount > 4 && w >= 24 && w >= 1.3 * h && h <= std::max(0.65 * w, 36.0) &&
         hasThreePhaseHorizontalStrike(runs);
}

bool strikeGestureMatchesGlyphSize(const QRectF& glyphRect, const std::vector<double>& runs,
                                   const QRectF& strikeBounds) {
  const double gw = glyphRect.width(), gh = glyphRect.height();
  const double sw = strikeBounds.width(), sh = strikeBounds.height();
  // For a glyph 40 wide and 50 high under a scribble 60 wide, the scribble must be at least 30
  // wide and at most 70 high, with three runs of at least 14. The fixed floors keep small glyphs
  // from accepting tiny marks.
  const double minWidth = std::max(0.75 * gw, 24.0);
  const double minRun = std::max(0.35 * gw, shortestRun);
  const double maxHeight = std::max({1.4 * gh, 36.0, 0.65 * sw});
  if (sw < minWidth || sh > maxHeight) return false;
  return anyAlternatingWindow(runs, [minRun](double a, double b, double c) {
    return std::abs(a) >= minRun && std::abs(b) >= minRun && std::abs(c) >= minRun;
  });
}

bool isGlyphIntersectStrikePath(const QRectF& glyphRect, const std::vector<QPointF>& path, double radian) {
  if (path.empty()) return false;
  const Polygon polygon = rotatedRectCorners(glyphRect, radian);
  const double length = polylineLength(path);
  // Eleven evenly spaced samples find a path that runs inside the box, even one that never meets
  // its outline.
  for (int tenth = 0; tenth <= 10; ++tenth)
    if (isPointInsideConvexPolygon(pointAtLength(path, length * tenth / 10), polygon)) return true;
  // Samples can step over a narrow glyph, so the path is also cut into chords of at most 6 units,
  // each tested against the outline. A length of 100 gives samples 10 apart but 17 chords. The
  // minimum of one keeps a path of length 0 from dividing by zero.
  const int pieces = std::max(int(std::ceil(length / 6)), 1);
  QPointF previous = pointAtLength(path, 0);
  for (int j = 1; j <= pieces; ++j) {
    const QPointF next = pointAtLength(path, length * j / pieces);
    if (segmentIntersectsPolygon(previous, next, polygon)) return true;
    previous = next;
  }
  return false;
}

}  // namespace strike_delete_gesture
