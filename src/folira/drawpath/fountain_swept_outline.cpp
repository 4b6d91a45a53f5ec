#include "folira/drawpath/fountain_swept_outline.h"

#include "folira/drawpath/fountain_opaque_vertices.h"
#include "folira/drawpath/mesh_outline.h"
#include "folira/drawpath/outline_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A point in units of the outline grid; whole numbers but for nothing.
struct SweptPoint {
  double x = 0;
  double y = 0;

  friend bool operator==(const SweptPoint&, const SweptPoint&) = default;
};

// The index after i around a closed sequence of n, without a division.
std::size_t nextAround(std::size_t i, std::size_t n) { return i + 1 == n ? 0 : i + 1; }

bool sweptBefore(const SweptPoint& a, const SweptPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// A tip's corners, counter-clockwise, and their order from left to right.
struct SweptTip {
  std::span<const SweptPoint> corners;
  std::span<const std::uint8_t> order;

  const SweptPoint& operator[](std::size_t i) const { return corners[i]; }
  std::size_t size() const { return corners.size(); }
};

double sweptTurn(const SweptPoint& a, const SweptPoint& b, const SweptPoint& p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

double sweptCross(const SweptPoint& from1, const SweptPoint& to1, const SweptPoint& from2, const SweptPoint& to2) {
  return (to1.x - from1.x) * (to2.y - from2.y) - (to1.y - from1.y) * (to2.x - from2.x);
}

// The tips' corners as the union would see them: on the 1/4096 grid of the
// working space, scaled, then on the outline grid. The corners of all tips
// share one block, as do their orders: a stroke's tips take a few
// allocations instead of two each.
class GriddedTips {
 public:
  GriddedTips(std::span<const FountainPolygon> tips, double scale) {
    std::size_t cornerCount = 0;
    for (const FountainPolygon& tip : tips) cornerCount += tip.size();
    _corners.reserve(cornerCount);
    _order.reserve(cornerCount);
    for (const FountainPolygon& tip : tips) _add(tip, scale);
    _tips.reserve(tips.size());
    std::size_t first = 0;
    for (const FountainPolygon& tip : tips) {
      _tips.push_back({std::span(_corners).subspan(first, tip.size()), std::span(_order).subspan(first, tip.size())});
      first += tip.size();
    }
  }

  const std::vector<SweptTip>& tips() const { return _tips; }

 private:
  void _add(const FountainPolygon& tip, double scale) {
    const std::size_t first = _corners.size();
    for (const FountainPoint& p : tip) {
      _corners.push_back({double(nearestWhole(double(FountainOpaqueVertices::onGrid(p.x, scale)) * kOutlineGrid)),
                          double(nearestWhole(double(FountainOpaqueVertices::onGrid(p.y, scale)) * kOutlineGrid))});
    }
    for (std::size_t i = 0; i < tip.size(); ++i) _order.push_back(static_cast<std::uint8_t>(i));
    const SweptPoint* corners = _corners.data() + first;
    std::sort(_order.begin() + std::ptrdiff_t(first), _order.end(),
              [corners](std::uint8_t a, std::uint8_t b) { return sweptBefore(corners[a], corners[b]); });
  }

  std::vector<SweptPoint> _corners;
  std::vector<std::uint8_t> _order;
  std::vector<SweptTip> _tips;
};

// A bridge of the hull of two consecutive tips: from corner `from` of one
// tip to corner `to` of the other.
struct SweptBridge {
  std::size_t from = 0;
  std::size_t to = 0;
};

// ahead: from the earlier tip to the later; back: from the later to the
// earlier.
struct SweptBridges {
  SweptBridge ahead;
  SweptBridge back;
};

struct HullCorner {
  SweptPoint at;
  bool later = false;
  std::uint8_t index = 0;
};

std::optional<SweptBridges> bridgesOf(std::span<const HullCorner> hull) {
  std::optional<SweptBridge> ahead, back;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const HullCorner& a = hull[i];
    const HullCorner& b = hull[nextAround(i, hull.size())];
    if (a.later == b.later) continue;
    std::optional<SweptBridge>& bridge = a.later ? back : ahead;
    if (bridge) return std::nullopt;
    bridge = SweptBridge{a.index, b.index};
  }
  if (!ahead || !back) return std::nullopt;
  return SweptBridges{*ahead, *back};
}

// Convex hulls of one tip or two, counter-clockwise, from the tips' corners
// merged in their order from left to right; scratch memory is kept between
// hulls.
class PairHulls {
 public:
  // The hull; shared() tells whether the tips share a corner.
  std::span<const HullCorner> of(const SweptTip& earlier, const SweptTip* later) {
    _merge(earlier, later);
    _hull.resize(2 * _sorted.size() + 1);
    std::size_t top = _chain(_sorted.begin(), _sorted.end(), 0);
    top = _chain(_sorted.rbegin(), _sorted.rend(), top);
    return std::span<const HullCorner>(_hull.data(), top);
  }
  bool shared() const {
    return std::adjacent_find(_sorted.begin(), _sorted.end(), [](const HullCorner& a, const HullCorner& b) {
             return a.at == b.at;
           }) != _sorted.end();
  }

 private:
  void _merge(const SweptTip& earlier, const SweptTip* later) {
    const std::size_t laterCount = later ? later->size() : 0;
    _sorted.resize(earlier.size() + laterCount);
    std::size_t i = 0, j = 0;
    for (HullCorner& out : _sorted) {
      const bool takeLater =
          j < laterCount && (i == earlier.size() || sweptBefore((*later)[later->order[j]], earlier[earlier.order[i]]));
      if (takeLater) {
        out = {(*later)[later->order[j]], true, later->order[j]};
        ++j;
      } else {
        out = {earlier[earlier.order[i]], false, earlier.order[i]};
        ++i;
      }
    }
  }
  // Appends one chain of the hull over corners sorted along it to the hull
  // of `top` corners; answers the new count.
  template <typename It>
  std::size_t _chain(It first, It last, std::size_t top) {
    const std::size_t floor = top;
    HullCorner* hull = _hull.data();
    for (It it = first; it != last; ++it) {
      while (top >= floor + 2 && sweptTurn(hull[top - 2].at, hull[top - 1].at, it->at) <= 0) --top;
      hull[top++] = *it;
    }
    return top - 1;
  }

  std::vector<HullCorner> _sorted;
  std::vector<HullCorner> _hull;
};

// One bridge as a side of the outline runs along it.
struct SideEdge {
  const SweptTip* fromTip;
  std::size_t fromIndex;
  const SweptTip* toTip;
  std::size_t toIndex;
  std::size_t toTipNumber;

  const SweptPoint& from() const { return (*fromTip)[fromIndex]; }
  const SweptPoint& to() const { return (*toTip)[toIndex]; }
};

// A contour as it is built, with the number of the tip each corner belongs
// to, so that a contour that touches itself can be split between the tips
// where it does.
struct TracedContour {
  std::vector<SweptPoint> points;
  std::vector<std::size_t> tips;

  void add(const SweptPoint& point, std::size_t tip) {
    points.push_back(point);
    tips.push_back(tip);
  }
  void dropRepeatedCorners() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (kept > 0 && points[i] == points[kept - 1]) continue;
      points[kept] = points[i];
      tips[kept++] = tips[i];
    }
    while (kept > 1 && points[kept - 1] == points[0]) --kept;
    points.resize(kept);
    tips.resize(kept);
  }
};

// Appends the corners of tip number `number` from `from` to `to`
// counter-clockwise.
void appendArc(const SweptTip& tip, std::size_t number, std::size_t from, std::size_t to, TracedContour& out) {
  for (std::size_t i = from;; i = nextAround(i, tip.size())) {
    out.add(tip[i], number);
    if (i == to) return;
  }
}

// Appends where consecutive edges of a side meet: the corners of their tip
// between them on the outside of a bend, the crossing of the two on the
// inside. Answers the first edge of a pair that cannot meet so (the inside
// of a bend too sharp for them to cross past where the previous crossing
// left the first), or none.
std::optional<std::size_t> appendSide(const std::vector<SideEdge>& edges, TracedContour& out) {
  double start = 0;  // of the current edge, where the outline joins it
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const SideEdge& in = edges[i];
    const SideEdge& next = edges[i + 1];
    const double bend = sweptCross(in.from(), in.to(), next.from(), next.to());
    if (bend > 0 || (in.toIndex == next.fromIndex && bend == 0)) {
      appendArc(*in.toTip, in.toTipNumber, in.toIndex, next.fromIndex, out);
      start = 0;
      continue;
    }
    if (bend == 0) return i;
    const SweptPoint& a = in.from();
    const SweptPoint& c = next.from();
    const double along = sweptCross(a, c, next.from(), next.to()) / bend;
    const double onNext = sweptCross(a, c, in.from(), in.to()) / bend;
    if (along <= start || along > 1 || onNext < 0 || onNext >= 1) return i;
    out.add({double(nearestWhole(a.x + along * (in.to().x - a.x))), double(nearestWhole(a.y + along * (in.to().y - a.y)))},
            in.toTipNumber);
    start = onNext;
  }
  return std::nullopt;
}

bool onSegment(const SweptPoint& a, const SweptPoint& b, const SweptPoint& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

int sweptSign(double value) { return (value > 0) - (value < 0); }

bool segmentsMeet(const SweptPoint& a, const SweptPoint& b, const SweptPoint& c, const SweptPoint& d) {
  const int abc = sweptSign(sweptTurn(a, b, c)), abd = sweptSign(sweptTurn(a, b, d));
  const int cda = sweptSign(sweptTurn(c, d, a)), cdb = sweptSign(sweptTurn(c, d, b));
  if (abc * abd < 0 && cda * cdb < 0) return true;
  return (abc == 0 && onSegment(a, b, c)) || (abd == 0 && onSegment(a, b, d)) || (cda == 0 && onSegment(c, d, a)) ||
         (cdb == 0 && onSegment(c, d, b));
}

bool doublesBack(const SweptPoint& before, const SweptPoint& at, const SweptPoint& after) {
  return sweptTurn(before, at, after) == 0 &&
         (after.x - at.x) * (before.x - at.x) + (after.y - at.y) * (before.y - at.y) > 0;
}

// The extent of a side of a contour.
struct SideExtent {
  double lowX, highX, lowY, highY;
};

// Two sides where the closed contour touches itself anywhere but where
// neighbouring sides share a corner, or one side twice where the contour
// doubles back along it; none for a simple contour. A sweep from left to
// right tests only sides whose extents overlap; the extents are worked out
// once, as the sweep looks at each side many times.
std::optional<std::pair<std::size_t, std::size_t>> whereItTouches(const std::vector<SweptPoint>& contour) {
  const std::size_t n = contour.size();
  auto next = [n](std::size_t i) { return nextAround(i, n); };
  for (std::size_t i = 0; i < n; ++i) {
    if (doublesBack(contour[i == 0 ? n - 1 : i - 1], contour[i], contour[next(i)])) return std::pair(i, i);
  }
  std::vector<SideExtent> extents(n);
  std::vector<std::pair<double, std::size_t>> order(n);
  for (std::size_t i = 0; i < n; ++i) {
    const SweptPoint& a = contour[i];
    const SweptPoint& b = contour[next(i)];
    extents[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    order[i] = {extents[i].lowX, i};
  }
  std::sort(order.begin(), order.end());
  std::vector<std::size_t> active;
  for (const auto& [start, i] : order) {
    const double leftEnd = start;
    std::erase_if(active, [&](std::size_t j) { return extents[j].highX < leftEnd; });
    const SideExtent& side = extents[i];
    for (std::size_t j : active) {
      if (next(j) == i || next(i) == j) continue;
      const SideExtent& other = extents[j];
      if (side.highY < other.lowY || other.highY < side.lowY) continue;
      if (segmentsMeet(contour[i], contour[next(i)], contour[j], contour[next(j)])) return std::pair(i, j);
    }
    active.push_back(i);
  }
  return std::nullopt;
}

double signedArea(const std::vector<SweptPoint>& contour) {
  double area = 0;
  for (std::size_t i = 0, j = contour.size() - 1; i < contour.size(); j = i++) {
    area += contour[j].x * contour[i].y - contour[i].x * contour[j].y;
  }
  return area / 2;
}

// The parts of a stroke's outline: the contours of runs of consecutive tips
// whose hulls have bridges, and the hulls of the pairs of tips without.
class SweptParts {
 public:
  explicit SweptParts(const std::vector<SweptTip>& tips) : _tips(tips) {
    const std::size_t pairCount = std::max<std::size_t>(tips.size(), 2) - 1;
    _bridges.reserve(pairCount);
    for (std::size_t k = 0; k < pairCount; ++k) {
      const SweptTip* later = _later(k);
      const std::span<const HullCorner> hull = _pairHulls.of(tips[k], later);
      _bridges.push_back(later && hull.size() >= 3 && !_pairHulls.shared() ? bridgesOf(hull) : std::nullopt);
    }
    for (std::size_t k = 0; k < _bridges.size();) {
      if (!_bridges[k]) {
        _addHull(k++);
        continue;
      }
      std::size_t last = k;
      while (last + 1 < _bridges.size() && _bridges[last + 1]) ++last;
      _addRuns(k, last);
      k = last + 1;
    }
  }

  std::vector<std::vector<SweptPoint>>& contours() { return _contours; }

 private:
  const SweptTip* _later(std::size_t pair) const { return pair + 1 < _tips.size() ? &_tips[pair + 1] : nullptr; }

  void _addHull(std::size_t pair) {
    const std::span<const HullCorner> hull = _pairHulls.of(_tips[pair], _later(pair));
    if (hull.size() < 3) return;
    std::vector<SweptPoint>& contour = _contours.emplace_back();
    contour.reserve(hull.size());
    for (const HullCorner& corner : hull) contour.push_back(corner.at);
  }

  // Pairs first to last: one contour where it holds, else split where a
  // side cannot be joined, between the tips where the contour touches
  // itself, or in halves where it turns the wrong way.
  void _addRuns(std::size_t first, std::size_t last) {
    while (first < last) {
      TracedContour contour;
      std::optional<std::size_t> split = _runContour(first, last, contour);
      if (!split) split = _splitOf(first, last, contour);
      if (split) {
        _addRuns(first, *split - 1);
        first = *split;
        continue;
      }
      _contours.push_back(std::move(contour.points));
      return;
    }
    if (first == last) _addHull(first);
  }

  // The first pair of the second part where the run's contour does not hold
  // (first < pair <= last), or none.
  static std::optional<std::size_t> _splitOf(std::size_t first, std::size_t last, TracedContour& contour) {
    contour.dropRepeatedCorners();
    const std::vector<SweptPoint>& points = contour.points;
    if (points.size() < 3 || signedArea(points) <= 0) return (first + last) / 2 + 1;
    const std::optional<std::pair<std::size_t, std::size_t>> touch = whereItTouches(points);
    if (!touch) return std::nullopt;
    const std::size_t between = (contour.tips[touch->first] + contour.tips[touch->second] + 1) / 2;
    return std::clamp(between, first + 1, last);
  }

  // The contour of pairs first to last, or the tip (first < tip <= last)
  // where one of its sides cannot be joined.
  std::optional<std::size_t> _runContour(std::size_t first, std::size_t last, TracedContour& contour) const {
    std::vector<SideEdge> ahead, back;
    ahead.reserve(last - first + 1);
    back.reserve(last - first + 1);
    for (std::size_t k = first; k <= last; ++k) {
      const SweptBridges& bridges = *_bridges[k];
      ahead.push_back({&_tips[k], bridges.ahead.from, &_tips[k + 1], bridges.ahead.to, k + 1});
    }
    for (std::size_t k = last + 1; k-- > first;) {
      const SweptBridges& bridges = *_bridges[k];
      back.push_back({&_tips[k + 1], bridges.back.from, &_tips[k], bridges.back.to, k});
    }
    const std::size_t expected = 4 * (last - first + 2) + _tips[first].size() + _tips[last + 1].size();
    contour.points.reserve(expected);
    contour.tips.reserve(expected);
    appendArc(_tips[first], first, back.back().toIndex, ahead.front().fromIndex, contour);
    if (const std::optional<std::size_t> stuck = appendSide(ahead, contour)) return first + *stuck + 1;
    appendArc(_tips[last + 1], last + 1, ahead.back().toIndex, back.front().fromIndex, contour);
    if (const std::optional<std::size_t> stuck = appendSide(back, contour)) return last - *stuck;
    return std::nullopt;
  }

  const std::vector<SweptTip>& _tips;
  PairHulls _pairHulls;
  std::vector<std::optional<SweptBridges>> _bridges;
  std::vector<std::vector<SweptPoint>> _contours;
};

std::vector<float> coordinatesOf(const std::vector<SweptPoint>& contour) {
  std::vector<float> coordinates;
  coordinates.reserve(2 * contour.size());
  for (const SweptPoint& p : contour) {
    coordinates.push_back(static_cast<float>(p.x / kOutlineGrid));
    coordinates.push_back(static_cast<float>(p.y / kOutlineGrid));
  }
  return coordinates;
}

}  // namespace

OutlineContours FountainSweptOutline::of(std::span<const FountainPolygon> tips, double scale) {
  if (tips.empty()) return {};
  const GriddedTips gridded(tips, scale);
  SweptParts parts(gridded.tips());
  std::vector<std::vector<SweptPoint>>& contours = parts.contours();
  if (contours.empty()) return {};
  if (contours.size() == 1) {
    const auto count = static_cast<quint32>(contours.front().size());
    return OutlineContours(coordinatesOf(contours.front()), {count});
  }
  std::vector<OutlineGridPolygon> polygons;
  polygons.reserve(contours.size());
  for (const std::vector<SweptPoint>& contour : contours) {
    OutlineGridPolygon& polygon = polygons.emplace_back();
    polygon.reserve(contour.size());
    for (const SweptPoint& p : contour) polygon.push_back({nearestWhole(p.x), nearestWhole(p.y)});
  }
  return MeshOutline::unitedOf(polygons);
}
