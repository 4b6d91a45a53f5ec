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
  _measure();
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

void StrokePointList::append(const StrokePoint& point) {
  if (_points.empty()) _edges = {point.x, point.y, point.x, point.y};
  _points.push_back(point);
  _grow(point);
  _frameEdges();
}

void StrokePointList::removeLast() {
  _points.pop_back();
  _measure();
}

void StrokePointList::_measure() {
  _extent = {};
  if (_points.empty()) return;
  _edges = {_points.front().x, _points.front().y, _points.front().x, _points.front().y};
  for (const StrokePoint& point : _points) _grow(point);
  _frameEdges();
}

void StrokePointList::_grow(const StrokePoint& point) {
  _edges = {std::min(_edges[0], point.x), std::min(_edges[1], point.y), std::max(_edges[2], point.x),
            std::max(_edges[3], point.y)};
  _extent.peakPressure = std::max(_extent.peakPressure, point.pressure);
}

// The box is made from the edges each time, as one pass over all the points
// would make it, so that a grown list and a list made whole agree exactly.
void StrokePointList::_frameEdges() {
  _extent.box = QRectF(QPointF(_edges[0], _edges[1]), QPointF(_edges[2], _edges[3]));
}
