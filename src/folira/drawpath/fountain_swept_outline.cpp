#include "folira/drawpath/fountain_swept_outline.h"

#include "folira/drawpath/fountain_opaque_vertices.h"
#include "folira/drawpath/mesh_outline.h"
#include "folira/drawpath/outline_grid.h"

#include <algorithm>
#include <cmath>

namespace {

// A point in units of the outline grid; whole numbers but for nothing.
struct SweptPoint {
  double x = 0;
  double y = 0;

  friend bool operator==(const SweptPoint&, const SweptPoint&) = default;
};

using SweptTip = std::vector<SweptPoint>;

double sweptTurn(const SweptPoint& a, const SweptPoint& b, const SweptPoint& p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

double sweptCross(const SweptPoint& from1, const SweptPoint& to1, const SweptPoint& from2, const SweptPoint& to2) {
  return (to1.x - from1.x) * (to2.y - from2.y) - (to1.y - from1.y) * (to2.x - from2.x);
}

// The tip's corners as the union would see them: on the 1/4096 grid of the
// working space, scaled, then on the outline grid.
SweptTip griddedTip(const FountainPolygon& tip, double scale) {
  SweptTip out;
  out.reserve(tip.size());
  for (const FountainPoint& p : tip) {
    out.push_back({double(std::llround(double(FountainOpaqueVertices::onGrid(p.x, scale)) * kOutlineGrid)),
                   double(std::llround(double(FountainOpaqueVertices::onGrid(p.y, scale)) * kOutlineGrid))});
  }
  return out;
}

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
  std::size_t index = 0;
};

// The convex hull of two consecutive tips, counter-clockwise, and its two
// bridges; none where one tip holds the other or they share a corner.
struct PairHull {
  std::vector<SweptPoint> corners;
  std::optional<SweptBridges> bridges;
};

std::vector<HullCorner> hullOf(std::vector<HullCorner>& corners) {
  std::sort(corners.begin(), corners.end(), [](const HullCorner& a, const HullCorner& b) {
    return a.at.x < b.at.x || (a.at.x == b.at.x && a.at.y < b.at.y);
  });
  std::vector<HullCorner> hull;
  hull.reserve(corners.size() + 1);
  auto chain = [&](auto first, auto last) {
    const std::size_t floor = hull.size();
    for (auto it = first; it != last; ++it) {
      while (hull.size() >= floor + 2 && sweptTurn(hull[hull.size() - 2].at, hull.back().at, it->at) <= 0) {
        hull.pop_back();
      }
      hull.push_back(*it);
    }
    hull.pop_back();
  };
  chain(corners.begin(), corners.end());
  chain(corners.rbegin(), corners.rend());
  return hull;
}

std::optional<SweptBridges> bridgesOf(const std::vector<HullCorner>& hull) {
  std::optional<SweptBridge> ahead, back;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const HullCorner& a = hull[i];
    const HullCorner& b = hull[(i + 1) % hull.size()];
    if (a.later == b.later) continue;
    std::optional<SweptBridge>& bridge = a.later ? back : ahead;
    if (bridge) return std::nullopt;
    bridge = SweptBridge{a.index, b.index};
  }
  if (!ahead || !back) return std::nullopt;
  return SweptBridges{*ahead, *back};
}

PairHull pairHullOf(const SweptTip& earlier, const SweptTip* later, std::vector<HullCorner>& corners) {
  corners.clear();
  for (std::size_t i = 0; i < earlier.size(); ++i) corners.push_back({earlier[i], false, i});
  if (later) {
    for (std::size_t i = 0; i < later->size(); ++i) corners.push_back({(*later)[i], true, i});
  }
  const std::vector<HullCorner> hull = hullOf(corners);
  PairHull out;
  out.corners.reserve(hull.size());
  for (const HullCorner& corner : hull) out.corners.push_back(corner.at);
  const bool shared =
      std::adjacent_find(corners.begin(), corners.end(),
                         [](const HullCorner& a, const HullCorner& b) { return a.at == b.at; }) != corners.end();
  if (later && !shared && out.corners.size() >= 3) out.bridges = bridgesOf(hull);
  return out;
}

// One bridge as a side of the outline runs along it.
struct SideEdge {
  const SweptTip* fromTip;
  std::size_t fromIndex;
  const SweptTip* toTip;
  std::size_t toIndex;

  const SweptPoint& from() const { return (*fromTip)[fromIndex]; }
  const SweptPoint& to() const { return (*toTip)[toIndex]; }
};

// Appends the tip's corners from `from` to `to` counter-clockwise.
void appendArc(const SweptTip& tip, std::size_t from, std::size_t to, std::vector<SweptPoint>& out) {
  for (std::size_t i = from;; i = (i + 1) % tip.size()) {
    out.push_back(tip[i]);
    if (i == to) return;
  }
}

// Appends where consecutive edges of a side meet: the corners of their tip
// between them on the outside of a bend, the crossing of the two on the
// inside. Answers the first edge of a pair that cannot meet so (the inside
// of a bend too sharp for them to cross past where the previous crossing
// left the first), or none.
std::optional<std::size_t> appendSide(const std::vector<SideEdge>& edges, std::vector<SweptPoint>& out) {
  double start = 0;  // of the current edge, where the outline joins it
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const SideEdge& in = edges[i];
    const SideEdge& next = edges[i + 1];
    const double bend = sweptCross(in.from(), in.to(), next.from(), next.to());
    if (bend > 0 || (in.toIndex == next.fromIndex && bend == 0)) {
      appendArc(*in.toTip, in.toIndex, next.fromIndex, out);
      start = 0;
      continue;
    }
    if (bend == 0) return i;
    const SweptPoint& a = in.from();
    const SweptPoint& c = next.from();
    const double along = sweptCross(a, c, next.from(), next.to()) / bend;
    const double onNext = sweptCross(a, c, in.from(), in.to()) / bend;
    if (along <= start || along > 1 || onNext < 0 || onNext >= 1) return i;
    out.push_back({std::round(a.x + along * (in.to().x - a.x)), std::round(a.y + along * (in.to().y - a.y))});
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

// Whether the closed contour touches itself anywhere but where neighbouring
// sides share a corner, or doubles back along a side: a sweep from left to
// right tests only sides whose extents overlap.
bool touchesItself(const std::vector<SweptPoint>& contour) {
  const std::size_t n = contour.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (doublesBack(contour[(i + n - 1) % n], contour[i], contour[(i + 1) % n])) return true;
  }
  auto left = [&](std::size_t i) { return std::min(contour[i].x, contour[(i + 1) % n].x); };
  auto right = [&](std::size_t i) { return std::max(contour[i].x, contour[(i + 1) % n].x); };
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return left(a) < left(b); });
  std::vector<std::size_t> active;
  for (std::size_t i : order) {
    const SweptPoint& a = contour[i];
    const SweptPoint& b = contour[(i + 1) % n];
    std::erase_if(active, [&](std::size_t j) { return right(j) < left(i); });
    for (std::size_t j : active) {
      if ((j + 1) % n == i || (i + 1) % n == j) continue;
      const SweptPoint& c = contour[j];
      const SweptPoint& d = contour[(j + 1) % n];
      if (std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y)) continue;
      if (segmentsMeet(a, b, c, d)) return true;
    }
    active.push_back(i);
  }
  return false;
}

double signedArea(const std::vector<SweptPoint>& contour) {
  double area = 0;
  for (std::size_t i = 0, j = contour.size() - 1; i < contour.size(); j = i++) {
    area += contour[j].x * contour[i].y - contour[i].x * contour[j].y;
  }
  return area / 2;
}

void dropRepeatedCorners(std::vector<SweptPoint>& contour) {
  contour.erase(std::unique(contour.begin(), contour.end()), contour.end());
  while (contour.size() > 1 && contour.front() == contour.back()) contour.pop_back();
}

// The parts of a stroke's outline: the contours of runs of consecutive tips
// whose hulls have bridges, and the hulls of the pairs of tips without.
class SweptParts {
 public:
  explicit SweptParts(const std::vector<SweptTip>& tips) : _tips(tips) {
    std::vector<HullCorner> scratch;
    const std::size_t pairCount = std::max<std::size_t>(tips.size(), 1) - 1;
    _hulls.reserve(std::max<std::size_t>(pairCount, 1));
    if (pairCount == 0) _hulls.push_back(pairHullOf(tips.front(), nullptr, scratch));
    for (std::size_t k = 0; k < pairCount; ++k) _hulls.push_back(pairHullOf(tips[k], &tips[k + 1], scratch));
    for (std::size_t k = 0; k < _hulls.size();) {
      if (!_hulls[k].bridges) {
        _addHull(k++);
        continue;
      }
      std::size_t last = k;
      while (last + 1 < _hulls.size() && _hulls[last + 1].bridges) ++last;
      _addRuns(k, last);
      k = last + 1;
    }
  }

  std::vector<std::vector<SweptPoint>>& contours() { return _contours; }

 private:
  void _addHull(std::size_t pair) {
    if (_hulls[pair].corners.size() >= 3) _contours.push_back(_hulls[pair].corners);
  }

  // Pairs first to last: one contour where it holds, else split where a
  // side cannot be joined or, for a contour that touches itself, in halves.
  void _addRuns(std::size_t first, std::size_t last) {
    while (first < last) {
      std::vector<SweptPoint> contour;
      if (const std::optional<std::size_t> stuck = _runContour(first, last, contour)) {
        _addRuns(first, *stuck - 1);
        first = *stuck;
        continue;
      }
      dropRepeatedCorners(contour);
      if (contour.size() < 3 || signedArea(contour) <= 0 || touchesItself(contour)) {
        const std::size_t middle = (first + last) / 2;
        _addRuns(first, middle);
        first = middle + 1;
        continue;
      }
      _contours.push_back(std::move(contour));
      return;
    }
    if (first == last) _addHull(first);
  }

  // The contour of pairs first to last, or the tip (first < tip <= last)
  // where one of its sides cannot be joined.
  std::optional<std::size_t> _runContour(std::size_t first, std::size_t last, std::vector<SweptPoint>& contour) const {
    std::vector<SideEdge> ahead, back;
    ahead.reserve(last - first + 1);
    back.reserve(last - first + 1);
    for (std::size_t k = first; k <= last; ++k) {
      const SweptBridges& bridges = *_hulls[k].bridges;
      ahead.push_back({&_tips[k], bridges.ahead.from, &_tips[k + 1], bridges.ahead.to});
    }
    for (std::size_t k = last + 1; k-- > first;) {
      const SweptBridges& bridges = *_hulls[k].bridges;
      back.push_back({&_tips[k + 1], bridges.back.from, &_tips[k], bridges.back.to});
    }
    contour.reserve(4 * (last - first + 2) + _tips[first].size() + _tips[last + 1].size());
    appendArc(_tips[first], back.back().toIndex, ahead.front().fromIndex, contour);
    if (const std::optional<std::size_t> stuck = appendSide(ahead, contour)) return first + *stuck + 1;
    appendArc(_tips[last + 1], ahead.back().toIndex, back.front().fromIndex, contour);
    if (const std::optional<std::size_t> stuck = appendSide(back, contour)) return last - *stuck;
    return std::nullopt;
  }

  const std::vector<SweptTip>& _tips;
  std::vector<PairHull> _hulls;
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
  std::vector<SweptTip> gridded;
  gridded.reserve(tips.size());
  for (const FountainPolygon& tip : tips) gridded.push_back(griddedTip(tip, scale));
  SweptParts parts(gridded);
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
    for (const SweptPoint& p : contour) polygon.push_back({std::llround(p.x), std::llround(p.y)});
  }
  return MeshOutline::unitedOf(polygons);
}
