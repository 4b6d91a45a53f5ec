#pragma once

#include "database/models/draw_path.h"

#include <vector>

// The smoothing of strokes of algorithm version 0 (ballpoint, marker and
// early pens), stored and live alike: every inner point is first averaged
// with its neighbours (1 : 2 : 1), then a uniform Catmull-Rom curve through
// the averaged points adds the middle of every segment, so n points become
// 2n - 1. Pressure is smoothed like the position.
class StrokeSmoothing {
 public:
  // Lists of at most 2 points stay as they are.
  static std::vector<StrokePoint> smooth(const std::vector<StrokePoint>& points);
  // The averaged point i of the first step; the ends stay.
  static StrokePoint controlPoint(const std::vector<StrokePoint>& points, std::size_t i);
  // The curve's points of segment i over the control points: its middle
  // and its end.
  static void appendSegment(const std::vector<StrokePoint>& control, std::size_t i, std::vector<StrokePoint>& out);
  // The points a stored stroke is painted with: its own for later
  // versions, else the smoothed ones, the same shared list while the
  // stroke's id, version, update time and point count stay.
  static DrawPath::Points smoothPathPoints(const DrawPath& stroke);
  // A copy of a stroke with the same points (pasted, or moved by a drag)
  // is painted with the source's smoothed list instead of smoothing them
  // again.
  static void shareSmoothedPoints(const DrawPath& source, const DrawPath& copy);
};
