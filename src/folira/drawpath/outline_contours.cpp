#include "folira/drawpath/outline_contours.h"

#include "folira/drawpath/outline_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <QPolygonF>

namespace {

// Marks a step kept as two halves of 32 bits.
constexpr qint16 kLongStep = std::numeric_limits<qint16>::min();
// Grid units beyond which a coordinate is not turned into a step.
constexpr double kGridReach = 1e15;

float fromGrid(std::int64_t grid) { return static_cast<float>(double(grid) / kOutlineGrid); }

void appendStep(std::vector<qint16>& steps, std::int64_t step) {
  if (step > kLongStep && step <= std::numeric_limits<qint16>::max()) {
    steps.push_back(static_cast<qint16>(step));
    return;
  }
  const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(step));
  steps.insert(steps.end(), {kLongStep, static_cast<qint16>(static_cast<std::uint16_t>(bits >> 16)),
                             static_cast<qint16>(static_cast<std::uint16_t>(bits & 0xFFFF))});
}

// Coordinates, x and y in turn, as steps; gives up unless each lies on the
// grid, comes back from it exactly and steps less than 32 bits from the one
// before.
class StepWriter {
 public:
  // The first point's coordinates are mostly long steps from the origin.
  explicit StepWriter(std::size_t coordinates) { _steps.reserve(coordinates + 4); }

  bool add(float coordinate) {
    const double scaled = double(coordinate) * kOutlineGrid;
    if (!std::isfinite(scaled) || std::abs(scaled) > kGridReach) return false;
    const std::int64_t grid = nearestWhole(scaled);
    std::int64_t& previous = _previous[_axis];
    const std::int64_t step = grid - previous;
    if (fromGrid(grid) != coordinate || step < std::numeric_limits<std::int32_t>::min() ||
        step > std::numeric_limits<std::int32_t>::max()) {
      return false;
    }
    appendStep(_steps, step);
    previous = grid;
    _axis ^= 1;
    return true;
  }

  std::vector<qint16> take() {
    _steps.shrink_to_fit();
    return std::move(_steps);
  }

 private:
  std::vector<qint16> _steps;
  std::int64_t _previous[2] = {0, 0};
  std::size_t _axis = 0;
};

// None unless every coordinate goes into steps and pairs with another.
std::optional<std::vector<qint16>> stepsOf(const std::vector<float>& points) {
  if (points.size() % 2 != 0) return std::nullopt;
  StepWriter writer(points.size());
  for (float coordinate : points)
    if (!writer.add(coordinate)) return std::nullopt;
  return writer.take();
}

float shiftedBy(float coordinate, double shift) { return static_cast<float>(double(coordinate) + shift); }

}  // namespace

OutlineContours::OutlineContours(std::vector<float> points, std::vector<quint32> ends) {
  Kept kept;
  kept.ends = std::move(ends);
  if (std::optional<std::vector<qint16>> steps = stepsOf(points)) {
    kept.steps = std::move(*steps);
  } else {
    kept.floats = std::move(points);
    kept.floats.shrink_to_fit();
  }
  kept.ends.shrink_to_fit();
  _kept = std::make_shared<const Kept>(std::move(kept));
  _wellFormed = _checkWellFormed();
}

OutlineContours::OutlineContours(Kept kept)
    : _kept(std::make_shared<const Kept>(std::move(kept))), _wellFormed(_checkWellFormed()) {}

const std::shared_ptr<const OutlineContours::Kept>& OutlineContours::_noNumbers() {
  static const std::shared_ptr<const Kept> none = std::make_shared<const Kept>();
  return none;
}

OutlineContours OutlineContours::ofFloats(std::vector<float> points, std::vector<quint32> ends) {
  return OutlineContours(Kept{.steps = {}, .floats = std::move(points), .ends = std::move(ends)});
}

std::shared_ptr<const OutlineContours::Kept> OutlineContours::kept() const {
  if (!_shift) return _kept;
  OutlineContours unmoved;
  unmoved._kept = _kept;
  return unmoved._movedPointByPoint(*_shift)._kept;
}

// Moved again, the points are rounded once more: the first move is made
// for good. A sum that could overflow a float, or contours that are not
// well formed, are moved at once as they always were.
OutlineContours OutlineContours::shifted(QPointF shift) const {
  if (_shift) return OutlineContours(*kept()).shifted(shift);
  constexpr double kLazyReach = 1e30;
  if (!(std::abs(shift.x()) < kLazyReach && std::abs(shift.y()) < kLazyReach) || !isWellFormed())
    return _movedPointByPoint(shift);
  OutlineContours moved;
  moved._kept = _kept;
  moved._wellFormed = _wellFormed;
  moved._shift = shift;
  return moved;
}

// Steps go straight into steps, without a list of the points in between.
OutlineContours OutlineContours::_movedPointByPoint(QPointF shift) const {
  if (_kept->floats.empty()) {
    StepWriter writer(_kept->steps.size());
    bool onGrid = true;
    _forEachKeptPoint([&](float x, float y) {
      onGrid = onGrid && writer.add(shiftedBy(x, shift.x())) && writer.add(shiftedBy(y, shift.y()));
    });
    if (onGrid) return OutlineContours(Kept{.steps = writer.take(), .floats = {}, .ends = _kept->ends});
  }
  std::vector<float> points = this->points();
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    points[i] = shiftedBy(points[i], shift.x());
    points[i + 1] = shiftedBy(points[i + 1], shift.y());
  }
  return OutlineContours(std::move(points), _kept->ends);
}

std::optional<OutlineContours> OutlineContours::fromKept(Kept kept) {
  OutlineContours outline(std::move(kept));
  if (!outline.isWellFormed()) return std::nullopt;
  return outline;
}

template <typename Visit>
void OutlineContours::_forEachPoint(Visit&& visit) const {
  if (!_shift) {
    _forEachKeptPoint(visit);
    return;
  }
  const QPointF shift = *_shift;
  _forEachKeptPoint([&](float x, float y) { visit(shiftedBy(x, shift.x()), shiftedBy(y, shift.y())); });
}

template <typename Visit>
void OutlineContours::_forEachKeptPoint(Visit&& visit) const {
  const Kept& kept = *_kept;
  for (std::size_t i = 0; i + 1 < kept.floats.size(); i += 2) visit(kept.floats[i], kept.floats[i + 1]);
  std::int64_t at[2] = {0, 0};
  float point[2] = {0, 0};
  std::size_t axis = 0;
  for (std::size_t i = 0; i < kept.steps.size(); ++i) {
    std::int64_t step = kept.steps[i];
    if (step == kLongStep) {
      step = static_cast<std::int32_t>((std::uint32_t(std::uint16_t(kept.steps[i + 1])) << 16) |
                                       std::uint16_t(kept.steps[i + 2]));
      i += 2;
    }
    at[axis] += step;
    point[axis] = fromGrid(at[axis]);
    if (axis == 1) visit(point[0], point[1]);
    axis ^= 1;
  }
}

// Contours moved when read are well formed: there is no odd number left.
std::vector<float> OutlineContours::points() const {
  std::vector<float> points;
  points.reserve(_kept->floats.size() + _kept->steps.size());
  _forEachPoint([&](float x, float y) { points.insert(points.end(), {x, y}); });
  if (_kept->floats.size() % 2 != 0) points.push_back(_kept->floats.back());
  return points;
}

void OutlineContours::pointsInto(std::vector<QPointF>& out) const {
  out.clear();
  out.reserve((_kept->floats.size() + _kept->steps.size()) / 2);
  _forEachPoint([&](float x, float y) { out.emplace_back(x, y); });
}

bool OutlineContours::joinedPolygonInto(std::vector<QPointF>& out) const {
  out.clear();
  if (!isWellFormed()) return false;
  const std::vector<quint32>& ends = _kept->ends;
  if (ends.empty()) return true;
  // Every point first, then the contours copied out of them whole.
  thread_local std::vector<QPointF> points;
  pointsInto(points);
  // A contour's first point, its closing, and two steps each way.
  out.reserve(points.size() + 5 * ends.size());
  std::size_t begin = 0;
  for (std::size_t contour = 0; contour < ends.size(); ++contour) {
    const QPointF& first = points[begin];
    if (contour > 0) out.emplace_back(first.x(), out.back().y());
    out.insert(out.end(), points.begin() + std::ptrdiff_t(begin), points.begin() + std::ptrdiff_t(ends[contour]));
    out.push_back(first);
    begin = ends[contour];
  }
  for (std::size_t contour = ends.size() - 1; contour > 0; --contour) {
    const QPointF& first = points[ends[contour - 1]];
    const QPointF& before = points[contour > 1 ? ends[contour - 2] : 0];
    out.emplace_back(first.x(), before.y());
    out.push_back(before);
  }
  return true;
}

// Points kept as steps come from finite grid coordinates: only their count
// needs looking at. Steps read back from a file may end inside a long step
// or halfway through a point: then none.
std::optional<std::size_t> OutlineContours::_stepPointCount() const {
  const std::vector<qint16>& steps = _kept->steps;
  std::size_t coordinates = 0;
  for (std::size_t i = 0; i < steps.size(); ++i, ++coordinates) {
    if (steps[i] != kLongStep) continue;
    if (i + 2 >= steps.size()) return std::nullopt;
    i += 2;
  }
  if (coordinates % 2 != 0) return std::nullopt;
  return coordinates / 2;
}

bool OutlineContours::_checkWellFormed() const {
  const std::vector<float>& floats = _kept->floats;
  const bool finite = std::all_of(floats.begin(), floats.end(), [](float v) { return std::isfinite(v); });
  const std::optional<std::size_t> stepPoints = _stepPointCount();
  quint32 previous = 0;
  for (quint32 end : _kept->ends) {
    if (end <= previous) return false;
    previous = end;
  }
  return floats.size() % 2 == 0 && stepPoints && previous == floats.size() / 2 + *stepPoints && finite;
}

QPainterPath OutlineContours::path() const {
  QPainterPath out;
  pathInto(out);
  return out;
}

// Each contour goes into the path as one polygon, which the path takes
// without the checks that lineTo makes point by point; what they would do is
// done here instead: a point equal to the one before is left out, and the
// last point goes through lineTo, which leaves the path's convexity hint as
// a path made point by point has it. Contours that are not well formed are
// left to lineTo.
void OutlineContours::pathInto(QPainterPath& out) const {
  out.clear();
  out.setFillRule(Qt::WindingFill);
  out.reserve(static_cast<int>((_kept->floats.size() + _kept->steps.size()) / 2 + _kept->ends.size()));
  if (!isWellFormed()) {
    _appendPointByPoint(out);
    return;
  }
  thread_local QPolygonF contour;
  contour.clear();
  std::size_t index = 0, next = 0;
  _forEachPoint([&](float x, float y) {
    const QPointF point(x, y);
    if (contour.isEmpty() || point != contour.constLast()) contour.append(point);
    if (++index < _kept->ends[next]) return;
    const bool last = ++next == _kept->ends.size();
    const std::optional<QPointF> final = last && contour.size() > 1 ? std::optional(contour.takeLast()) : std::nullopt;
    out.addPolygon(contour);
    if (final) out.lineTo(*final);
    out.closeSubpath();
    contour.clear();
  });
}

void OutlineContours::_appendPointByPoint(QPainterPath& out) const {
  std::size_t index = 0, start = 0, contour = 0;
  _forEachPoint([&](float x, float y) {
    if (contour == _kept->ends.size()) return;
    index == start ? out.moveTo(x, y) : out.lineTo(x, y);
    if (++index == _kept->ends[contour]) {
      out.closeSubpath();
      start = index;
      ++contour;
    }
  });
}

std::int64_t OutlineContours::bytes() const {
  return static_cast<std::int64_t>(_kept->steps.capacity() * sizeof(qint16) + _kept->floats.capacity() * sizeof(float) +
                                   _kept->ends.capacity() * sizeof(quint32));
}
