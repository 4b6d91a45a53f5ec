/*
 * Turns input points, fed to add() in stroke order, into evenly spaced ones. Between calls it
 * keeps the last input, the distance covered since the last step point, and whether the output
 * ends in a provisional point.
 */
#include "folira/drawpath/fountain_distance_sampler.h"

#include <cmath>

namespace {

constexpr double kBaseStep = 1.5;

}  // namespace

FountainDistanceSampler::FountainDistanceSampler(double scale, std::shared_ptr<StrokePointList> output)
    : _step(std::isfinite(scale) && scale > 0 ? kBaseStep / scale : kBaseStep), _output(std::move(output)) {}

void FountainDistanceSampler::add(const StrokePoint& point) {
  const std::optional<StrokePoint> previous = _lastInput;
  _lastInput = point;
  if (!previous) {
    _output->append(point);
    return;
  }
  if (_provisional) {
    _output->removeLast();
    _provisional = false;
  }
  const double dx = point.x - previous->x;
  const double dy = point.y - previous->y;
  const double distance = std::sqrt(dx * dx + dy * dy);
  if (distance > 1e-9) {
    // With step 1.5, a first segment of length 4 gets points at 1.5 and 3 and leaves a carry of 1,
    // so the next segment starts at 0.5.
    for (double s = _step - _carry; s <= distance; s += _step) {
      const double t = s / distance;
      _output->append(
          {previous->x + dx * t, previous->y + dy * t, previous->pressure + t * (point.pressure - previous->pressure)});
    }
    _carry = std::fmod(_carry + distance, _step);
  }
  // A step point that lands exactly on the input already ends the output; it is not marked
  // provisional, so the next input keeps it.
  if (!_output->empty() && _output->back() == point) return;
  _output->append(point);
  _provisional = true;
}

std::shared_ptr<const StrokePointList> FountainDistanceSampler::resample(std::span<const StrokePoint> points,
                                                                         double scale) {
  static const std::shared_ptr<const StrokePointList> empty = StrokePointList::make();
  if (points.empty()) return empty;
  FountainDistanceSampler sampler(scale);
  for (const StrokePoint& point : points) sampler.add(point);
  return sampler.output();
}
