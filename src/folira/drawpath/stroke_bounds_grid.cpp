/*
 * Buckets stroke indices by the grid cells their bounds cover, so that a query reads only the
 * cells under its rectangle. Adding and querying turn a rectangle into a span of cells the same
 * way, clamped to the border, so a stroke and a rectangle that overlap share a cell even outside
 * the area. Each cell's list rises because indices are added in rising order, and truncation
 * relies on that to cut lists from the back.
 */
#include "folira/drawpath/stroke_bounds_grid.h"

#include <algorithm>
#include <cmath>

namespace {

// Cells along the longer side of the area.
constexpr int kCellsAlong = 64;

// With fewer cell entries to look at than one in this many strokes held,
// the strokes near a rectangle are sorted out of the cells' lists.
constexpr std::size_t kSortedBelowOneIn = 8;

int clampedCell(double at, int count) { return std::clamp(int(std::floor(at)), 0, count - 1); }

}  // namespace

StrokeBoundsGrid::StrokeBoundsGrid(const QRectF& area)
    : _area(area), _cellSize(std::max(area.width(), area.height()) / kCellsAlong) {
  // Zero or NaN would break the divisions below; an empty area ends up as one cell.
  if (!(_cellSize > 0)) _cellSize = 1;
  // An area of 640 by 320 has cells of 10, thus 64 columns and 32 rows.
  _columns = std::max(1, int(std::ceil(area.width() / _cellSize)));
  _rows = std::max(1, int(std::ceil(area.height() / _cellSize)));
  _cells.resize(std::size_t(_columns) * std::size_t(_rows));
}

StrokeBoundsGrid::CellSpan StrokeBoundsGrid::_spanOf(const QRectF& rect) const {
  // The default span ends before it starts, so it visits no cell: a stroke with empty bounds is
  // never found.
  if (rect.isEmpty() || _cells.empty()) return {};
  return {clampedCell((rect.left() - _area.left()) / _cellSize, _columns),
          clampedCell((rect.top() - _area.top()) / _cellSize, _rows),
          clampedCell((rect.right() - _area.left()) / _cellSize, _columns),
          clampedCell((rect.bottom() - _area.top()) / _cellSize, _rows)};
}

template <typename Visit>
void StrokeBoundsGrid::_forCells(const CellSpan& span, Visit&& visit) const {
  for (int row = span.top; row <= span.bottom; ++row) {
    for (int column = span.left; column <= span.right; ++column) {
      visit(std::size_t(row) * std::size_t(_columns) + std::size_t(column));
    }
  }
}

void StrokeBoundsGrid::add(std::size_t index, const QRectF& bounds) {
  _spans.resize(index + 1);
  _spans[index] = _spanOf(bounds);
  _forCells(_spans[index], [&](std::size_t cell) { _cells[cell].push_back(index); });
}

void StrokeBoundsGrid::truncate(std::size_t first) {
  for (std::size_t index = first; index < _spans.size(); ++index) {
    _forCells(_spans[index], [&](std::size_t cell) {
      // The first visit to a cell drops all its indices from first on; later visits find nothing
      // left to drop.
      std::vector<std::size_t>& held = _cells[cell];
      while (!held.empty() && held.back() >= first) held.pop_back();
    });
  }
  if (first < _spans.size()) _spans.resize(first);
}

std::vector<std::size_t> StrokeBoundsGrid::near(const QRectF& rect) const {
  const CellSpan span = _spanOf(rect);
  std::size_t held = 0;
  _forCells(span, [&](std::size_t cell) { held += _cells[cell].size(); });
  std::vector<std::size_t> found;
  // held counts repeats: of 1000 strokes, 124 entries are sorted, 125 are marked.
  if (held * kSortedBelowOneIn < _spans.size()) {
    found.reserve(held);
    _forCells(span, [&](std::size_t cell) { found.insert(found.end(), _cells[cell].begin(), _cells[cell].end()); });
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }
  // A large rectangle holds most strokes, each in every cell it touches:
  // marking them is cheaper than sorting the repeats.
  std::vector<bool> marked(_spans.size());
  _forCells(span, [&](std::size_t cell) {
    for (const std::size_t index : _cells[cell]) marked[index] = true;
  });
  for (std::size_t index = 0; index < marked.size(); ++index) {
    if (marked[index]) found.push_back(index);
  }
  return found;
}
