/*
 * Measures strokes, groups them into text lines and characters, and puts them in order for
 * recognition. Line splitting and cluster sorting work on metrics that tie a stroke to its bounds
 * and its input index; after the geometric grouping, that index restores the input order inside a
 * line or character. That order is the writing order only if the strokes arrive already sorted by
 * it. Limits are mostly shares of stroke sizes with a fixed floor, so tiny writing does not shrink
 * them to nothing. NaN coordinates go through their own minimum, maximum and comparison, which
 * keeps the standard sorts on a consistent order.
 */
#include "services/handwriting/beautified_handwriting_stroke_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Geometry = BeautifiedHandwritingStrokeGeometry;
using Metrics = Geometry::_PathMetrics;

// A merge sort that asks only `before(a, b)` and stays inside the range for
// any answers, also for a comparison that is not transitive.
template <typename T, typename Before>
void mergeSort(std::vector<T>& items, Before before) {
  if (items.size() < 2) return;
  std::vector<T> buffer(items.size());
  // Runs of 1, 2, 4 and so on are merged in pairs. The last run may be short or have no partner,
  // hence the clamped limits: of 5 items, the pass at width 4 merges the first four with the
  // fifth.
  for (std::size_t width = 1; width < items.size(); width *= 2) {
    for (std::size_t from = 0; from < items.size(); from += 2 * width) {
      const std::size_t middle = std::min(from + width, items.size());
      const std::size_t end = std::min(from + 2 * width, items.size());
      // The right item goes first only if it is strictly before the left one, so items that
      // compare equal keep their order.
      std::size_t left = from, right = middle, out = from;
      while (left < middle && right < end) buffer[out++] = before(items[right], items[left]) ? items[right++] : items[left++];
      while (left < middle) buffer[out++] = items[left++];
      while (right < end) buffer[out++] = items[right++];
    }
    // Each pass fills the whole buffer, so the stale content that the swap leaves there is never
    // read.
    items.swap(buffer);
  }
}

// The upper median of the finite heights above 0, or nothing.
std::optional<double> upperMedianHeight(std::vector<double> heights) {
  // NaN has to go before the sort, because std::sort needs a consistent ordering.
  std::erase_if(heights, [](double h) { return !std::isfinite(h) || h <= 0; });
  if (heights.empty()) return std::nullopt;
  std::sort(heights.begin(), heights.end());
  // For 10, 20, 30 and 40 this is index 2, so 30.
  return heights[heights.size() / 2];
}

// std::min and std::max keep a NaN only in one position; these keep it in
// both.
double minOf(double a, double b) { return std::isnan(a) || std::isnan(b) ? std::nan("") : std::min(a, b); }
double maxOf(double a, double b) { return std::isnan(a) || std::isnan(b) ? std::nan("") : std::max(a, b); }

// The unique input index settles the last tie, so the order in which strokes are later assigned to
// lines is fully determined.
bool lessByTopLeftIndex(const Metrics& a, const Metrics& b) {
  if (const int c = Geometry::compareTotal(a.bounds.top, b.bounds.top)) return c < 0;
  if (const int c = Geometry::compareTotal(a.bounds.left, b.bounds.left)) return c < 0;
  return a.inputIndex < b.inputIndex;
}

double centreY(const Geometry::_PathBounds& b) { return b.top + b.height() / 2; }

// Strokes taken as one character, with their common horizontal extent. It has to be created from a
// first stroke, since the two edges have no starting values of their own, and it grows only
// through add.
struct CharacterCluster {
  std::vector<Metrics> metrics;
  double left;
  double right;

  void add(const Metrics& m) {
    metrics.push_back(m);
    left = minOf(left, m.bounds.left);
    right = maxOf(right, m.bounds.right);
  }
  std::size_t firstOriginalIndex() const {
    std::size_t first = std::numeric_limits<std::size_t>::max();
    for (const auto& m : metrics) first = std::min(first, m.inputIndex);
    return first;
  }
};

}  // namespace

double Geometry::_PathBounds::height() const { return std::max(bottom - top, 1.0); }
double Geometry::_PathBounds::width() const { return std::max(right - left, 1.0); }

int Geometry::compareTotal(double a, double b) {
  const bool aNan = std::isnan(a), bNan = std::isnan(b);
  if (aNan || bNan) return aNan == bNan ? 0 : (aNan ? 1 : -1);
  if (a < b) return -1;
  if (a > b) return 1;
  // The numbers are equal here, so only the signs of zeros can differ: for -0 against +0 this
  // gives 0 - 1 = -1.
  return int(std::signbit(b)) - int(std::signbit(a));
}

// The box is the extent of the points after moving them by the stroke's page offset. It covers the
// points themselves and adds nothing for the pen width.
Geometry::_PathBounds Geometry::_resolvePathBounds(const DrawPath& stroke) {
  double left = std::numeric_limits<double>::infinity(), top = left;
  double right = -left, bottom = -left;
  if (const auto& points = stroke.pointList()) {
    for (const StrokePoint& p : points->points()) {
      left = minOf(left, p.x + stroke.offsetXOfPage);
      top = minOf(top, p.y + stroke.offsetYOfPage);
      right = maxOf(right, p.x + stroke.offsetXOfPage);
      bottom = maxOf(bottom, p.y + stroke.offsetYOfPage);
    }
  }
  // Without points the infinities are still in place, and a single NaN coordinate spreads through
  // minOf and maxOf. In both cases the stored offset and size describe the box instead.
  if (std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom)) {
    return {left, top, right, bottom};
  }
  return {stroke.offsetXOfPage, stroke.offsetYOfPage, stroke.offsetXOfPage + std::max(stroke.width, 1.0),
          stroke.offsetYOfPage + std::max(stroke.height, 1.0)};
}

std::vector<Metrics> Geometry::metricsOf(const DrawPathList& strokes) {
  std::vector<Metrics> metrics;
  metrics.reserve(strokes.size());
  for (std::size_t i = 0; i < strokes.size(); ++i) metrics.push_back({strokes[i], i, _resolvePathBounds(*strokes[i])});
  return metrics;
}

// Half the median height, but at least 4: strokes 30 high may have centres 15 apart and still
// share a row.
double Geometry::_resolveSameLineTolerance(const std::vector<Metrics>& metrics) {
  std::vector<double> heights;
  for (const auto& m : metrics) heights.push_back(m.bounds.height());
  const auto median = upperMedianHeight(std::move(heights));
  return median ? std::max(0.5 * *median, 4.0) : 1.0;
}

// The shared height must reach a fifth of the lower box: heights 10 and 40 need 2 in common. Boxes
// that do not meet give a negative overlap and fail.
bool Geometry::_hasEnoughVerticalOverlap(const _PathBounds& a, const _PathBounds& b) {
  const double overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  const double m = std::min(a.height(), b.height());
  return m > 0 && overlap >= 0.2 * m;
}

DrawPathList Geometry::_sortPathsForRecognition(const DrawPathList& strokes) {
  std::vector<Metrics> metrics = metricsOf(strokes);
  const double tolerance = _resolveSameLineTolerance(metrics);
  // The pairwise test below is not transitive, so the sort must tolerate
  // any answers.
  mergeSort(metrics, [tolerance](const Metrics& a, const Metrics& b) {
    if (a.path->creationTime != b.path->creationTime) return a.path->creationTime < b.path->creationTime;
    const double d = std::abs(centreY(a.bounds) - centreY(b.bounds));
    // Two strokes are in different rows only if their centres are too far apart and they also
    // overlap too little. The negated test counts a NaN distance as far. Within a row, or with
    // equal tops, the left edge decides.
    if ((!(d <= tolerance)) && !_hasEnoughVerticalOverlap(a.bounds, b.bounds)) {
      if (const int c = compareTotal(a.bounds.top, b.bounds.top)) return c < 0;
    }
    if (const int c = compareTotal(a.bounds.left, b.bounds.left)) return c < 0;
    return a.path->id < b.path->id;
  });
  DrawPathList sorted;
  for (const auto& m : metrics) sorted.push_back(m.path);
  return sorted;
}

Geometry::_PathLineGroup Geometry::_PathLineGroup::fromMetric(const Metrics& m) {
  // The values follow the group's field order, left, right, top, bottom, which differs from the
  // order in _PathBounds.
  return {{m}, m.bounds.left, m.bounds.right, m.bounds.top, m.bounds.bottom,
          std::max(m.bounds.right - m.bounds.left, 1.0)};
}

void Geometry::_PathLineGroup::add(const Metrics& m) {
  metrics.push_back(m);
  // The sum serves only to give the mean stroke width when lines are split. Each stroke counts at
  // least 1, so a vertical line still adds to it.
  totalWidth += std::max(m.bounds.right - m.bounds.left, 1.0);
  left = minOf(left, m.bounds.left);
  top = minOf(top, m.bounds.top);
  right = maxOf(right, m.bounds.right);
  bottom = maxOf(bottom, m.bounds.bottom);
}

double Geometry::_PathLineGroup::averageHeight() const {
  double sum = 0;
  for (const auto& m : metrics) sum += m.bounds.height();
  return metrics.empty() ? 0 : sum / double(metrics.size());
}

// Sorts a copy by input index, which undoes the order from the top that the line split used.
DrawPathList Geometry::_PathLineGroup::sortedPaths() const {
  std::vector<Metrics> ordered = metrics;
  std::sort(ordered.begin(), ordered.end(), [](const Metrics& a, const Metrics& b) { return a.inputIndex < b.inputIndex; });
  DrawPathList paths;
  for (const auto& m : ordered) paths.push_back(m.path);
  return paths;
}

// Takes the strokes from the top and gives each to the nearest group that accepts it, or starts a
// new group. A group's bounds and averages change with each stroke added, so the outcome depends
// on the visiting order and the sort must come first.
std::vector<DrawPathList> Geometry::_splitPathsIntoLines(const DrawPathList& strokes) {
  if (strokes.size() < 2) return {strokes};
  std::vector<Metrics> metrics = metricsOf(strokes);
  std::sort(metrics.begin(), metrics.end(), lessByTopLeftIndex);
  std::vector<_PathLineGroup> groups;
  for (const Metrics& m : metrics) {
    const double h = m.bounds.height(), w = m.bounds.width();
    const double cy = m.bounds.top + h / 2;
    _PathLineGroup* best = nullptr;
    double bestDist = 0;
    for (_PathLineGroup& g : groups) {
      // The limits scale with the mean stroke height and not with the extent of the group, which
      // grows as strokes join.
      const double a = g.averageHeight();
      const double minH = std::min(a, h);
      const bool overlapOK =
          minH > 0 && std::min(g.bottom, m.bounds.bottom) - std::max(g.top, m.bounds.top) >= 0.2 * minH;
      const double dist = std::abs((g.top + g.bottom) / 2 - cy);
      const bool nearCentre = dist <= std::max(0.75 * a, 0.75 * h);
      double gap = 0;
      if (m.bounds.top > g.bottom) gap = m.bounds.top - g.bottom;
      else if (g.top > m.bounds.bottom) gap = g.top - m.bounds.bottom;
      // A third way in, for parts written one above the other: the horizontal ranges must overlap,
      // and the gap may be as large as the biggest of the mean width, this width and the two
      // heights. Flat strokes 30 wide and 2 high can therefore be 30 apart and still join.
      const bool stacked = std::min(g.right, m.bounds.right) - std::max(g.left, m.bounds.left) > 0 &&
                           gap <= std::max({g.totalWidth / double(g.metrics.size()), w, a, h});
      // A NaN distance cannot be ranked: once stored as the best, it would make each later
      // comparison false and shut out nearer groups.
      if (!(overlapOK || nearCentre || stacked) || std::isnan(dist)) continue;
      if (!best || dist < bestDist) {
        best = &g;
        bestDist = dist;
      }
    }
    // The pointer leads into the vector, so it must not be used after push_back, which may move
    // the elements.
    if (best) best->add(m);
    else groups.push_back(_PathLineGroup::fromMetric(m));
  }
  groups = _mergeCompactCharacterLineGroups(std::move(groups));
  // Groups were created in the order of their first strokes, but their centres shift as they grow
  // or merge, so the lines are ordered again. Equal centres keep their order.
  std::stable_sort(groups.begin(), groups.end(), [](const _PathLineGroup& a, const _PathLineGroup& b) {
    return compareTotal((a.top + a.bottom) / 2, (b.top + b.bottom) / 2) < 0;
  });
  std::vector<DrawPathList> lines;
  for (const auto& g : groups) {
    if (!g.metrics.empty()) lines.push_back(g.sortedPaths());
  }
  return lines;
}

// Joins two or three groups that look like the parts of one compact character, such as stacked
// strokes that were split into lines. A single failed test returns the groups unchanged, so the
// tests can only prevent a merge.
std::vector<Geometry::_PathLineGroup> Geometry::_mergeCompactCharacterLineGroups(std::vector<_PathLineGroup> groups) {
  std::size_t strokes = 0;
  for (const auto& g : groups) strokes += g.metrics.size();
  if (groups.size() < 2 || groups.size() > 3 || strokes > 8) return groups;
  double left = std::numeric_limits<double>::infinity(), top = left, right = -left, bottom = -left;
  for (const auto& g : groups) {
    left = std::min(left, g.left);
    top = std::min(top, g.top);
    right = std::max(right, g.right);
    bottom = std::max(bottom, g.bottom);
  }
  const double W = right - left, H = bottom - top;
  // A shape much taller than wide stays split: at a width of 20, the height may reach 44. The gap
  // limit below is then max(30, 24) = 30.
  if (!std::isfinite(W) || !std::isfinite(H) || W <= 0 || H <= 0 || H > 2.2 * W) return groups;
  std::vector<const _PathLineGroup*> byTop;
  for (const auto& g : groups) byTop.push_back(&g);
  std::stable_sort(byTop.begin(), byTop.end(), [](auto* a, auto* b) { return compareTotal(a->top, b->top) < 0; });
  const double maxGap = std::max(1.5 * W, 24.0);
  for (std::size_t i = 1; i < byTop.size(); ++i) {
    if (byTop[i]->top - byTop[i - 1]->bottom > maxGap) return groups;
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    for (std::size_t j = i + 1; j < groups.size(); ++j) {
      const double hOverlap = std::min(groups[i].right, groups[j].right) - std::max(groups[i].left, groups[j].left);
      // Each pair must share a fifth of the narrower width, so parts standing side by side stay
      // apart. These widths lack the floor of width(), so a group with no width at all blocks the
      // merge.
      const double minW = std::min(groups[i].right - groups[i].left, groups[j].right - groups[j].left);
      // A comparison with NaN lets the pair pass.
      if (minW <= 0 || hOverlap < 0.2 * minW) return groups;
    }
  }
  // Building the result through fromMetric and add keeps the bounds and the total width in step
  // with the strokes. The order of adding does not matter to sortedPaths, which sorts by input
  // index.
  _PathLineGroup merged = _PathLineGroup::fromMetric(groups[0].metrics[0]);
  for (std::size_t i = 1; i < groups[0].metrics.size(); ++i) merged.add(groups[0].metrics[i]);
  for (std::size_t g = 1; g < groups.size(); ++g) {
    for (const auto& m : groups[g].metrics) merged.add(m);
  }
  return {merged};
}

double Geometry::_resolveCharacterClusterGapThreshold(const std::vector<Metrics>& metrics) {
  if (metrics.empty()) return 4;
  double top = std::numeric_limits<double>::infinity(), bottom = -top;
  for (const auto& m : metrics) {
    top = std::min(top, m.bounds.top);
    bottom = std::max(bottom, m.bounds.bottom);
  }
  return std::max(0.12 * std::max(bottom - top, 1.0), 4.0);
}

DrawPathList Geometry::_sortLinePathsBySpatialCharacterClusters(const DrawPathList& line) {
  if (line.size() <= 1) return line;
  std::vector<Metrics> metrics = metricsOf(line);
  const double gap = _resolveCharacterClusterGapThreshold(metrics);
  std::sort(metrics.begin(), metrics.end(), [](const Metrics& a, const Metrics& b) {
    if (const int c = compareTotal(a.bounds.left, b.bounds.left)) return c < 0;
    return a.inputIndex < b.inputIndex;
  });
  std::vector<CharacterCluster> clusters;
  for (const Metrics& m : metrics) {
    // The gap is measured from the right edge of the whole cluster, not of the last stroke, so a
    // long stroke keeps the strokes beneath it in its character. One pass is enough because the
    // strokes come sorted by left edge.
    if (clusters.empty() || m.bounds.left - clusters.back().right > gap) {
      clusters.push_back({{m}, m.bounds.left, m.bounds.right});
    } else {
      clusters.back().add(m);
    }
  }
  std::sort(clusters.begin(), clusters.end(), [](const CharacterCluster& a, const CharacterCluster& b) {
    if (const int c = compareTotal(a.left, b.left)) return c < 0;
    return a.firstOriginalIndex() < b.firstOriginalIndex();
  });
  DrawPathList ordered;
  for (auto& cluster : clusters) {
    std::sort(cluster.metrics.begin(), cluster.metrics.end(),
              [](const Metrics& a, const Metrics& b) { return a.inputIndex < b.inputIndex; });
    for (const auto& m : cluster.metrics) ordered.push_back(m.path);
  }
  return ordered;
}

// The median keeps a single small mark or outsized stroke from setting the scale: heights 8, 40
// and 42 give 40. Without strokes the result is 1.
double Geometry::_resolveRepresentativePathHeight(const DrawPathList& strokes) {
  std::vector<double> heights;
  for (const auto& stroke : strokes) heights.push_back(_resolvePathBounds(*stroke).height());
  return upperMedianHeight(std::move(heights)).value_or(1.0);
}
