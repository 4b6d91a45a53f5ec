#pragma once

#include <QRectF>

#include <cstddef>
#include <vector>

// Finds the strokes whose bounds meet a rectangle without visiting every
// stroke: each stroke, named by its index in paint order, is kept in the
// cells of a fixed grid over an area that its bounds touch (bounds outside
// the area in the border cells). Strokes are added in rising index order and
// dropped from the end, as a page's stroke list changes at its tail.
class StrokeBoundsGrid {
 public:
  StrokeBoundsGrid() = default;
  explicit StrokeBoundsGrid(const QRectF& area);

  // index: one more than the last one added.
  void add(std::size_t index, const QRectF& bounds);
  // Drops every stroke from index first on.
  void truncate(std::size_t first);
  // Indices of the strokes whose bounds may meet rect, rising.
  std::vector<std::size_t> near(const QRectF& rect) const;

 private:
  struct CellSpan {
    int left = 0, top = 0, right = -1, bottom = -1;
  };

  CellSpan _spanOf(const QRectF& rect) const;
  template <typename Visit>
  void _forCells(const CellSpan& span, Visit&& visit) const;

  QRectF _area;
  double _cellSize = 1;
  int _columns = 0;
  int _rows = 0;
  std::vector<std::vector<std::size_t>> _cells;
  // Of each index added: the cells it lies in.
  std::vector<CellSpan> _spans;
};
