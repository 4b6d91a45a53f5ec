/*
 * Prepares one line of strokes for the recogniser in separate passes over its points. The first
 * passes find the smallest corner and the extent on the page; the last one shifts each stroke so
 * that this corner becomes (0, 0), and thins out the points. All of them apply the same stroke
 * offsets, so the points and the writing area share one coordinate system.
 */
#include "services/handwriting/glyphwell_line_request.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Kept points closer than this to the previous one are dropped.
constexpr double crowdedSquaredDistance = 0.01;

template <typename Visit>
void forEachAbsolutePoint(const DrawPathList& line, Visit visit) {
  for (const auto& stroke : line) {
    if (!stroke->pointList()) continue;
    for (const StrokePoint& p : stroke->pointList()->points()) visit(p.x + stroke->offsetXOfPage, p.y + stroke->offsetYOfPage);
  }
}

// std::clamp would let a NaN through, so it is replaced by full pressure first. A pressure of 0
// becomes 0.01.
double clampedPressure(double pressure) { return std::isnan(pressure) ? 1.0 : std::clamp(pressure, 0.01, 1.0); }

}  // namespace

QPointF GlyphwellLineRequest::_resolveWritingOrigin(const DrawPathList& line) {
  double x = std::numeric_limits<double>::infinity(), y = x;
  forEachAbsolutePoint(line, [&](double px, double py) {
    // With the running value as first argument, std::min keeps it when the new coordinate is NaN.
    x = std::min(x, px);
    y = std::min(y, py);
  });
  if (!std::isfinite(x) || !std::isfinite(y)) return {0, 0};
  return {x, y};
}

QSizeF GlyphwellLineRequest::_resolveWritingArea(const DrawPathList& line) {
  double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
  forEachAbsolutePoint(line, [&](double px, double py) {
    minX = std::min(minX, px);
    minY = std::min(minY, py);
    maxX = std::max(maxX, px);
    maxY = std::max(maxY, py);
  });
  if (!std::isfinite(minX) || !std::isfinite(maxX)) return {1, 1};
  return {std::max(maxX - minX, 1.0), std::max(maxY - minY, 1.0)};
}

GlyphwellLineRequest GlyphwellLineRequest::fromLine(const DrawPathList& line) {
  const QPointF origin = _resolveWritingOrigin(line);
  GlyphwellLineRequest request{.writingArea = _resolveWritingArea(line)};
  for (const auto& stroke : line) {
    if (!stroke->pointList()) continue;
    // Offset and origin are combined once per stroke: with offset 100 and origin 90, a point at 5
    // lands at 15.
    const double shiftX = stroke->offsetXOfPage - origin.x(), shiftY = stroke->offsetYOfPage - origin.y();
    tk::ChannelList points;
    std::optional<QPointF> last;
    for (const StrokePoint& point : stroke->pointList()->points()) {
      if (!std::isfinite(point.x) || !std::isfinite(point.y)) continue;
      const QPointF p(point.x + shiftX, point.y + shiftY);
      if (last) {
        const QPointF d = p - *last;
        // The distance is taken from the last kept point, not the last one read, so slow movement
        // still adds up: in steps of 0.04 along a straight line, every third point is kept, at
        // 0.12.
        if (d.x() * d.x() + d.y() * d.y() < crowdedSquaredDistance) continue;
      }
      points.push_back(tk::ChannelMap{{"x", p.x()}, {"y", p.y()}, {"pressure", clampedPressure(point.pressure)}});
      last = p;
    }
    // A stroke with no usable point is left out, so positions in the request can differ from those
    // in the line.
    if (!points.empty()) request.strokes.push_back(tk::ChannelMap{{"points", std::move(points)}});
  }
  return request;
}
