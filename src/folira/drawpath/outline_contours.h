#pragma once

#include <QPainterPath>
#include <QtGlobal>

#include <cstdint>
#include <vector>

// Closed contours as plain data: points (x, y alternating) and, per contour,
// the number of points up to its end. They fill by the non-zero rule, holes
// turning against the contour around them. At 8 bytes a point they weigh a
// third of a painter path of the same contours, so finished ink keeps these
// and makes the path when it paints.
class OutlineContours {
 public:
  OutlineContours() = default;
  OutlineContours(std::vector<float> points, std::vector<quint32> ends);

  const std::vector<float>& points() const { return _points; }
  const std::vector<quint32>& ends() const { return _ends; }
  // Pairs of finite numbers, and contour ends that rise to the point count.
  bool isWellFormed() const;
  QPainterPath path() const;
  std::int64_t bytes() const;

  friend bool operator==(const OutlineContours&, const OutlineContours&) = default;

 private:
  std::vector<float> _points;
  std::vector<quint32> _ends;
};
