#pragma once

#include "folira/drawpath/stroke_point_list.h"

#include <memory>
#include <optional>
#include <span>

// Resamples pen input at an even spacing for fountain strokes: the output
// holds the first point, a point every step along the polyline, and the
// latest input point at its end (provisional until the next input).
class FountainDistanceSampler {
 public:
  explicit FountainDistanceSampler(double scale, std::shared_ptr<StrokePointList> output = StrokePointList::make());

  void add(const StrokePoint& point);

  const std::shared_ptr<StrokePointList>& output() const { return _output; }
  double step() const { return _step; }

  static std::shared_ptr<const StrokePointList> resample(std::span<const StrokePoint> points, double scale);

 private:
  double _step;
  std::shared_ptr<StrokePointList> _output;
  std::optional<StrokePoint> _lastInput;
  double _carry = 0.0;
  bool _provisional = false;
};
