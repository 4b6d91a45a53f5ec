#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QtGlobal>

#include <cstdint>
#include <vector>

// Closed contours as plain data: points (x, y alternating) and, per contour,
// the number of points up to its end. They fill by the non-zero rule, holes
// turning against the contour around them. Finished ink keeps these and
// makes the path when it paints. Points on the grid of 1/65536 of a unit
// that united outlines are made on are kept as 16-bit steps from the point
// before (about 4 bytes a point, an eighth of a painter path of the same
// contours); any others as floats. Either way they come back exactly as
// given.
class OutlineContours {
 public:
  OutlineContours() = default;
  OutlineContours(std::vector<float> points, std::vector<quint32> ends);

  std::vector<float> points() const;
  const std::vector<quint32>& ends() const { return _ends; }
  // Pairs of finite numbers, and contour ends that rise to the point count.
  bool isWellFormed() const;
  QPainterPath path() const;
  // The same path in place of what out held, in the memory out has already.
  void pathInto(QPainterPath& out) const;
  // The points of every contour in turn, in place of what out held: a fill
  // of one contour needs no path made of them.
  void pointsInto(std::vector<QPointF>& out) const;
  std::int64_t bytes() const;

  friend bool operator==(const OutlineContours&, const OutlineContours&) = default;

 private:
  // Calls visit(x, y) for each point in order.
  template <typename Visit>
  void _forEachPoint(Visit&& visit) const;
  std::size_t _stepPointCount() const;
  void _appendPointByPoint(QPainterPath& out) const;

  // Of points on the grid: each coordinate as its step from the same
  // coordinate of the point before, in grid units; a step too long for 16
  // bits is a marker and two halves of 32 bits.
  std::vector<qint16> _steps;
  // Of any other points.
  std::vector<float> _floats;
  std::vector<quint32> _ends;
};
