/*
 * Turns pen points into the data for a stroke outline whose thickness follows pressure. The build
 * runs in a fixed order, since each step reads the vectors filled before it: kept points and
 * radii, then segment lengths and directions, then tangents, then radius slopes. Segment outlines
 * are computed on request afterwards from those vectors, without changing them.
 */
#include "folira/pdfium/pressure_stroke_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMergeDistance = 0.01;
// Nothing is divided by a length below this: a shorter segment gets a fixed direction, and its
// radius slope is taken over this length instead.
constexpr double kShortest = 0.001;
// cos 120°: interior points turning further than this get their own cap.
constexpr double kSharpCosine = -0.5;

double lengthOf(QPointF vector) { return std::hypot(vector.x(), vector.y()); }

// A quarter turn that keeps the length, so a unit tangent gives a unit normal that can be
// multiplied by a radius: (1, 0) becomes (0, 1).
QPointF normalOf(QPointF direction) { return {-direction.y(), direction.x()}; }

}  // namespace

double _positiveDot(QPointF a, QPointF b) { return std::max(QPointF::dotProduct(a, b), 0.0); }

PressureStrokeGeometry PressureStrokeGeometry::_buildPressureStrokeGeometry(
    const std::vector<PdfNativePoint>& points, double width) {
  PressureStrokeGeometry geometry;
  geometry._keepPoints(points, width);
  // A lone point or an empty input keeps just its points and radii; the other vectors stay empty.
  // The steps below read the first and last segment, so they need at least two points.
  if (geometry.points.size() < 2) return geometry;
  geometry._buildSegments();
  geometry._buildTangents();
  geometry._buildMonotoneRadiusSlopes();
  return geometry;
}

void PressureStrokeGeometry::_keepPoints(const std::vector<PdfNativePoint>& input, double width) {
  for (const PdfNativePoint& point : input) {
    const double pressure = std::clamp(point.pressure, 0.02, 1.0);
    // The floor applies to the full thickness, before halving: pressure 0 counts as 0.02, which at
    // width 2 gives 0.04, is raised to 0.1 and ends as radius 0.05.
    const double radius = std::max(pressure * width, 0.1) / 2;
    const QPointF position(point.x, point.y);
    if (!points.empty() && lengthOf(position - points.back()) <= kMergeDistance) {
      // The kept point moves to the newer position, so a slow run of tiny steps collapses into one
      // point that follows it, and the stroke still ends where the input ends.
      points.back() = position;
      radii.back() = std::max(radii.back(), radius);
      continue;
    }
    points.push_back(position);
    radii.push_back(radius);
  }
}

void PressureStrokeGeometry::_buildSegments() {
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const QPointF delta = points[i + 1] - points[i];
    const double length = lengthOf(delta);
    lengths.push_back(length);
    // Merging can move a point back onto its predecessor: x = 0, 0.012, 0.004, 0 keeps two points,
    // both at 0. Such a segment has no direction of its own and would divide by zero.
    directions.push_back(length > kShortest ? delta / length : QPointF(1, 0));
  }
}

void PressureStrokeGeometry::_buildTangents() {
  const std::size_t n = points.size();
  tangents.assign(n, QPointF());
  sharp.assign(n, false);
  capped.assign(n, false);
  tangents.front() = directions.front();
  tangents.back() = directions.back();
  capped.front() = capped.back() = true;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const QPointF before = directions[i - 1];
    const QPointF after = directions[i];
    const double cosine = std::clamp(QPointF::dotProduct(before, after), -1.0, 1.0);
    const QPointF sum = before + after;
    // The stroke's ends are capped but not sharp; inside the stroke the two flags agree. A 90°
    // corner has cosine 0 and stays smooth, a 150° one has about -0.87 and is sharp.
    sharp[i] = capped[i] = cosine < kSharpCosine;
    // The sum of two unit directions points along their bisector: (1, 0) and (0, 1) give about
    // (0.71, 0.71).
    tangents[i] = !sharp[i] && lengthOf(sum) > kShortest ? sum / lengthOf(sum) : after;
  }
}

void PressureStrokeGeometry::_buildMonotoneRadiusSlopes() {
  const std::size_t n = points.size();
  std::vector<double> deltas;
  for (std::size_t i = 0; i + 1 < n; ++i)
    deltas.push_back((radii[i + 1] - radii[i]) / std::max(lengths[i], kShortest));
  slopes.assign(n, 0.0);
  slopes.front() = deltas.front();
  slopes.back() = deltas.back();
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const double before = deltas[k - 1];
    const double after = deltas[k];
    // Where the radius peaks, dips or stays level the slope remains 0, so the curve does not
    // overshoot there.
    if (before == 0 || after == 0 || (before > 0) != (after > 0)) continue;
    const double w1 = 2 * lengths[k] + lengths[k - 1];
    const double w2 = lengths[k] + 2 * lengths[k - 1];
    // A weighted harmonic mean, which leans towards the gentler change: with equal lengths, 1 and
    // 3 give 1.5 rather than 2. The shorter of the two segments has the larger weight.
    slopes[k] = (w1 + w2) / (w1 / before + w2 / after);
  }
}

// Both segments meeting at a smooth point get the same base length here, so a long one does not
// bulge beside a short one: lengths 10 and 2 both use 2.
double PressureStrokeGeometry::_handleLength(std::size_t segment, std::size_t point,
                                             std::size_t neighbour) const {
  const bool hasNeighbour = neighbour < lengths.size();
  if (sharp[point] || !hasNeighbour) return lengths[segment];
  return std::min(lengths[segment], lengths[neighbour]);
}

PressureCurveSegment PressureStrokeGeometry::_buildPressureCurveSegment(std::size_t i) const {
  const QPointF direction = directions[i];
  // At a sharp point each segment keeps its own direction, so its edges end square to it instead
  // of following a shared tangent.
  const QPointF startTangent = sharp[i] ? direction : tangents[i];
  const QPointF endTangent = sharp[i + 1] ? direction : tangents[i + 1];
  // Segment i - 1 does not exist for the first segment; size_t wraps past
  // the end, which _handleLength treats as "no neighbour".
  const double h0 = _handleLength(i, i, i - 1);
  const double h1 = _handleLength(i, i + 1, i + 1);
  // A straight segment of length 9 gets handles of 3. The more the tangent leaves the segment's
  // direction, the shorter the handle.
  const double k0 = h0 * _positiveDot(startTangent, direction) / 3;
  const double k1 = h1 * _positiveDot(endTangent, direction) / 3;
  const QPointF c0 = points[i] + startTangent * k0;
  const QPointF c1 = points[i + 1] - endTangent * k1;
  const QPointF na = normalOf(startTangent);
  const QPointF nb = normalOf(endTangent);
  const double r0 = radii[i];
  const double r1 = radii[i + 1];
  const double low = std::min(r0, r1);
  const double high = std::max(r0, r1);
  // Slopes are radius change per unit length, so radius 1 with slope 0.1 and a handle of 3 gives
  // 1.3. The clamp keeps the result between the two end radii.
  const double rho0 = std::clamp(r0 + slopes[i] * k0, low, high);
  const double rho1 = std::clamp(r1 - slopes[i + 1] * k1, low, high);
  return {.leftStart = points[i] + na * r0,
          .leftControl1 = c0 + na * rho0,
          .leftControl2 = c1 + nb * rho1,
          .leftEnd = points[i + 1] + nb * r1,
          .rightStart = points[i + 1] - nb * r1,
          .rightControl1 = c1 - nb * rho1,
          .rightControl2 = c0 - na * rho0,
          .rightEnd = points[i] - na * r0};
}
