#include "folira/drawpath/outline_contours.h"

#include <algorithm>
#include <cmath>

OutlineContours::OutlineContours(std::vector<float> points, std::vector<quint32> ends)
    : _points(std::move(points)), _ends(std::move(ends)) {
  _points.shrink_to_fit();
  _ends.shrink_to_fit();
}

bool OutlineContours::isWellFormed() const {
  const std::size_t pointCount = _points.size() / 2;
  quint32 previous = 0;
  for (quint32 end : _ends) {
    if (end <= previous) return false;
    previous = end;
  }
  return _points.size() % 2 == 0 && previous == pointCount &&
         std::all_of(_points.begin(), _points.end(), [](float v) { return std::isfinite(v); });
}

QPainterPath OutlineContours::path() const {
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  out.reserve(static_cast<int>(_points.size() / 2 + _ends.size()));
  std::size_t start = 0;
  for (quint32 end : _ends) {
    out.moveTo(_points[2 * start], _points[2 * start + 1]);
    for (std::size_t i = start + 1; i < end; ++i) out.lineTo(_points[2 * i], _points[2 * i + 1]);
    out.closeSubpath();
    start = end;
  }
  return out;
}

std::int64_t OutlineContours::bytes() const {
  return static_cast<std::int64_t>(_points.capacity() * sizeof(float) + _ends.capacity() * sizeof(quint32));
}
