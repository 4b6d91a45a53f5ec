#include "folira/drawpath/stroke_point_list.h"

#include <algorithm>
#include <atomic>

namespace {

std::uint64_t nextSerial() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

}  // namespace

// Lists are made once and mostly kept unchanged, many of them at a time:
// room a reader grew into is given back.
StrokePointList::StrokePointList(std::vector<StrokePoint> points) : _points(std::move(points)), _serial(nextSerial()) {
  _points.shrink_to_fit();
}

std::shared_ptr<StrokePointList> StrokePointList::make(std::vector<StrokePoint> points) {
  return std::shared_ptr<StrokePointList>(new StrokePointList(std::move(points)));
}

std::shared_ptr<StrokePointList> StrokePointList::fromDrawPoints(std::span<const DrawPoint> points) {
  std::vector<StrokePoint> samples;
  samples.reserve(points.size());
  for (const DrawPoint& point : points) samples.push_back({point.x, point.y, point.pressure});
  return make(std::move(samples));
}

StrokePointList::Extent StrokePointList::extent() const {
  double left = _points.front().x, right = left, top = _points.front().y, bottom = top, pressure = 1;
  for (const StrokePoint& point : _points) {
    left = std::min(left, point.x);
    right = std::max(right, point.x);
    top = std::min(top, point.y);
    bottom = std::max(bottom, point.y);
    pressure = std::max(pressure, point.pressure);
  }
  return {QRectF(QPointF(left, top), QPointF(right, bottom)), pressure};
}
