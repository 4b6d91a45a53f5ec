/*
 * Judges in screen pixels whether a drawn path passes for a straight line, pulls a nearly level or
 * upright segment onto its axis, and lays evenly spaced points along a line. The functions share
 * no state. The length from minimumCandidateLengthPx gates both the straightness check and the
 * snap, so a segment too short for one is too short for the other.
 */
#include "utils/straight_line_helper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kMinimumCandidatePx = 12;
constexpr double kStableTolerancePx = 8;
constexpr double kJitterPx = 2;
constexpr double kMaximumPathRatio = 1.25;
constexpr double kLinePointSpacingPx = 8;

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

}  // namespace

// A checked scale comes back unchanged, so callers may pass it on to functions that check it
// again.
double StraightLineHelper::_safeScale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

double StraightLineHelper::minimumCandidateLengthPx(double scale, double strokeWidth) {
  // At scale 2 a stroke 5 wide needs 20 pixels; one 1 wide gives only 4 and falls back to 12.
  return std::max(strokeWidth * _safeScale(scale) * 2, kMinimumCandidatePx);
}

bool StraightLineHelper::isCandidateSegment(QPointF end, QPointF start, double scale, double strokeWidth) {
  return length(end - start) * _safeScale(scale) >= minimumCandidateLengthPx(scale, strokeWidth);
}

bool StraightLineHelper::isWithinStableTolerance(QPointF point, QPointF anchor, double scale) {
  return length(point - anchor) * _safeScale(scale) <= kStableTolerancePx;
}

double StraightLineHelper::calculateScreenPathLength(std::span<const QPointF> points, double scale) {
  if (points.empty()) return 0;
  const double s = _safeScale(scale);
  QPointF anchor = points.front();
  double sum = 0;
  for (const QPointF& point : points.subspan(1)) {
    const double distance = length(point - anchor);
    // The anchor moves only when a step counts, so slow movement is not lost: steps of 1 pixel in
    // one direction add up until the point is 2 away.
    if (distance * s >= kJitterPx) {
      sum += distance;
      anchor = point;
    }
  }
  return sum * s;
}

StraightLinePathAssessment StraightLineHelper::assessPathStraightness(std::span<const QPointF> points, double scale,
                                                                      double strokeWidth) {
  if (points.size() < 2) return {};
  const double s = _safeScale(scale);
  const QPointF first = points.front();
  const QPointF chord = points.back() - first;
  const double chordLength = length(chord);
  const double chordPx = chordLength * s;
  const double ratio =
      chordPx > 0 ? calculateScreenPathLength(points, s) / chordPx : std::numeric_limits<double>::infinity();
  // A stroke 2 wide at scale 1 with a chord of 200 pixels may stray max(12, min(16, 28)) = 16
  // pixels.
  const double allowed = std::max(strokeWidth * s + 10, std::min(0.08 * chordPx, 28.0));
  double deviation = std::numeric_limits<double>::infinity();
  // A path that ends where it began has no chord direction; its deviation stays infinite and it is
  // rejected.
  if (chordLength != 0) {
    deviation = 0;
    for (const QPointF& p : points) {
      // Divided by the chord length, this is the distance from the endless line through both ends.
      // Doubling back along that line shows only in the ratio.
      const double cross = (p.x() - first.x()) * chord.y() - (p.y() - first.y()) * chord.x();
      deviation = std::max(deviation, std::abs(cross) / chordLength * s);
    }
  }
  return {chordPx >= minimumCandidateLengthPx(s, strokeWidth) && deviation <= allowed && ratio <= kMaximumPathRatio};
}

double StraightLineHelper::_resolveAngleToleranceDegrees(double lengthPx, double minimumLengthPx) {
  // Also keeps the division below from meeting a zero or negative range.
  if (minimumLengthPx >= 80) return 10;
  // With a minimum of 12, a length of 46 is halfway to 80 and gets 18 - 8 * 0.5 = 14 degrees.
  return 18 - 8 * std::clamp((lengthPx - minimumLengthPx) / (80 - minimumLengthPx), 0.0, 1.0);
}

StraightLineSnapResult StraightLineHelper::resolveSnap(QPointF end, QPointF start, double scale, double strokeWidth) {
  const double s = _safeScale(scale);
  const QPointF d = end - start;
  const double c = length(d);
  const double minimum = minimumCandidateLengthPx(s, strokeWidth);
  if (c * s < minimum || c == 0) return {end, std::nullopt};
  const double tolerance = _resolveAngleToleranceDegrees(c * s, minimum);
  // Absolute values fold all directions into 0 to 90 degrees: a is the angle from horizontal, b
  // from vertical.
  const double a = std::atan2(std::abs(d.y()), std::abs(d.x())) * 180 / std::numbers::pi;
  const double b = std::abs(90 - a);
  const double band = strokeWidth * s + 8;
  // The angle alone would let long lines jump: at 10 degrees, 400 pixels end about 69 off the
  // axis. The band caps that shift.
  const bool horizontal = a <= tolerance && std::abs(d.y()) * s <= band;
  const bool vertical = b <= tolerance && std::abs(d.x()) * s <= band;
  if (horizontal && !(vertical && a > b)) return {QPointF(end.x(), start.y()), StraightLineSnapAxis::horizontal};
  if (vertical) return {QPointF(start.x(), end.y()), StraightLineSnapAxis::vertical};
  return {end, std::nullopt};
}

std::vector<StrokePoint> StraightLineHelper::buildPoints(QPointF end, QPointF start, double scale) {
  const double c = length(end - start);
  if (c == 0) return {{start.x(), start.y(), 1.0}, {end.x(), end.y(), 1.0}};
  // Rounding up keeps the spacing at 8 pixels or less: 20 units at scale 1 give 3 steps and 4
  // points.
  const auto n = std::max(1, static_cast<int>(std::ceil(c / (kLinePointSpacingPx / _safeScale(scale)))));
  std::vector<StrokePoint> points;
  points.reserve(n + 1);
  for (int i = 0; i <= n; ++i) {
    const QPointF p = start + (end - start) * (static_cast<double>(i) / n);
    points.push_back({p.x(), p.y(), 1.0});
  }
  return points;
}
