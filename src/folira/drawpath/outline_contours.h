#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Closed contours as plain data: points (x, y alternating) and, per contour,
// the number of points up to its end. They fill by the non-zero rule, holes
// turning against the contour around them. Finished ink keeps these and
// makes the path when it paints. Points on the grid of 1/65536 of a unit
// that united outlines are made on are kept as 16-bit steps from the point
// before (about 4 bytes a point, an eighth of a painter path of the same
// contours); any others as floats. Either way they come back exactly as
// given. Copies share their numbers.
class OutlineContours {
 public:
  OutlineContours() = default;
  OutlineContours(std::vector<float> points, std::vector<quint32> ends);
  // The points kept as the floats given, in the memory given: for contours
  // filled once and let go, where looking for steps would cost more than
  // it saves.
  static OutlineContours ofFloats(std::vector<float> points, std::vector<quint32> ends);

  // The numbers as kept, for a file that hands them back to fromKept()
  // without turning the points into floats and back.
  struct Kept {
    std::vector<qint16> steps;
    std::vector<float> floats;
    std::vector<quint32> ends;

    friend bool operator==(const Kept&, const Kept&) = default;
  };
  // Of moved contours, the numbers they would be kept as moved.
  std::shared_ptr<const Kept> kept() const;
  // None unless they are well formed.
  static std::optional<OutlineContours> fromKept(Kept kept);

  std::vector<float> points() const;
  // The contours moved, each coordinate rounded to a float as it would be
  // in the points moved one by one and kept again. Well-formed contours
  // moved once share the numbers of the unmoved ones and move each point
  // as it is read: a paste of thousands of strokes moves no numbers.
  OutlineContours shifted(QPointF shift) const;
  const std::vector<quint32>& ends() const { return _kept->ends; }
  // Pairs of finite numbers, and contour ends that rise to the point count.
  bool isWellFormed() const { return _wellFormed; }
  QPainterPath path() const;
  // The same path in place of what out held, in the memory out has already.
  void pathInto(QPainterPath& out) const;
  // The points of every contour in turn, in place of what out held: a fill
  // of one contour needs no path made of them.
  void pointsInto(std::vector<QPointF>& out) const;
  // Every contour as part of one polygon, in place of what out held: each
  // closed on its first point, from which a step along x and then one along
  // y lead to the next contour's first point; after the last contour the
  // steps are walked back. A scan converter that sums the coverage of edges
  // cancels them exactly as long as they stay parallel to the axes, that is
  // through a transform without rotation or shear: steps along x cover
  // nothing, and each step along y meets its reverse. The polygon then fills
  // by the non-zero rule as the path does, with no path made. False, out
  // left empty, unless well formed.
  bool joinedPolygonInto(std::vector<QPointF>& out) const;
  std::int64_t bytes() const;

  friend bool operator==(const OutlineContours& a, const OutlineContours& b) { return *a.kept() == *b.kept(); }

 private:
  explicit OutlineContours(Kept kept);
  static const std::shared_ptr<const Kept>& _noNumbers();
  // Calls visit(x, y) for each point in order, moved.
  template <typename Visit>
  void _forEachPoint(Visit&& visit) const;
  // The same for the points as kept.
  template <typename Visit>
  void _forEachKeptPoint(Visit&& visit) const;
  // Of contours not moved when read.
  OutlineContours _movedPointByPoint(QPointF shift) const;
  std::optional<std::size_t> _stepPointCount() const;
  bool _checkWellFormed() const;
  void _appendPointByPoint(QPainterPath& out) const;

  // Of points on the grid, steps: each coordinate as its step from the
  // same coordinate of the point before, in grid units; a step too long
  // for 16 bits is a marker and two halves of 32 bits. Of any other points,
  // floats.
  std::shared_ptr<const Kept> _kept = _noNumbers();
  // Checked once, when the numbers are made: the painter and every move of
  // a paste ask again and again, and the numbers never change.
  bool _wellFormed = true;
  // Added to each coordinate as it is read, the sum rounded to a float.
  std::optional<QPointF> _shift;
};
