/*
 * Measures the eraser in the band's own directions, u along the segment and its perpendicular
 * across it, so that tapes at any angle need no rotation. The whole mode asks bandHit for a yes or
 * no, while splitSegment works out the stretch to remove and falls back to the whole mode for very
 * short tapes.
 */
#include "pages/study/state_machine/tape_eraser_cut.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace tape_eraser_cut {
namespace {

double lengthOf(QPointF v) { return std::hypot(v.x(), v.y()); }
double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

constexpr double degenerateLength = 0.5;
constexpr double shortestPart = 1;

}  // namespace

bool circleIntersectsAxisAlignedRect(QPointF centre, const QRectF& rect, double radius) {
  const QPointF nearest(std::clamp(centre.x(), rect.left(), rect.right()),
                        std::clamp(centre.y(), rect.top(), rect.bottom()));
  // A distance that is not a number compares false.
  return lengthOf(centre - nearest) <= radius;
}

bool bandHit(const Segment& tape, QPointF centre, double radius, double width) {
  const QPointF d = tape.end - tape.start;
  const double length = lengthOf(d);
  // A segment without length has no direction to divide out, so it is tested as an upright square
  // of the band's width.
  if (length == 0) {
    const QRectF square(tape.start - QPointF(width / 2, width / 2), QSizeF(width, width));
    return circleIntersectsAxisAlignedRect(centre, square, radius);
  }
  const QPointF u = d / length;
  const QPointF n(-u.y(), u.x());
  const QPointF v = centre - tape.start;
  // Clamping in both directions gives the point of the band nearest to the eraser's centre, which
  // lies within the radius exactly when the two meet.
  const double along = std::clamp(dot(v, u), 0.0, length);
  const double across = std::clamp(dot(v, n), -width / 2, width / 2);
  return lengthOf(centre - (tape.start + u * along + n * across)) <= radius;
}

std::vector<Segment> eraseWholeSegment(const Segment& tape, QPointF centre, double radius, double width) {
  if (bandHit(tape, centre, radius, width)) return {};
  return {tape};
}

std::vector<Segment> splitSegment(const Segment& tape, QPointF centre, double radius, double width) {
  const QPointF d = tape.end - tape.start;
  const double length = lengthOf(d);
  if (length <= degenerateLength) return eraseWholeSegment(tape, centre, radius, width);
  const QPointF u = d / length;
  const QPointF v = centre - tape.start;
  const double fromCentreLine = std::abs(v.x() * -u.y() + v.y() * u.x());
  const double beyondEdge = std::max(fromCentreLine - width / 2, 0.0);
  if (radius < beyondEdge) return {tape};
  // Half the chord, by Pythagoras. For a tape from (0, 0) to (100, 0) of width 10 with the eraser
  // at (50, 9) and radius 5, the centre is 4 beyond the edge, so half is 3 and the parts are 0 to
  // 47 and 53 to 100.
  const double half = std::sqrt(std::max(radius * radius - beyondEdge * beyondEdge, 0.0));
  const double t = dot(v, u);
  const double from = std::max(t - half, 0.0);
  const double to = std::min(t + half, length);
  // Covers an eraser past either end and one that only grazes the edge, where the chord has no
  // length. A value that is not a number fails the comparisons too and leaves the tape whole.
  if (!(to > 0 && from < length && from < to)) return {tape};
  std::vector<Segment> parts;
  if (from > shortestPart) parts.push_back({tape.start, tape.start + u * from});
  if (length - to > shortestPart) parts.push_back({tape.start + u * to, tape.end});
  return parts;
}

}  // namespace tape_eraser_cut
