#pragma once

#include "folira/drawpath/lru_cache.h"

#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace spatial_index_detail {

struct Cell {
  std::int64_t column;
  std::int64_t row;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct CellHash {
  std::size_t operator()(const Cell& cell) const noexcept {
    return std::hash<std::int64_t>()(cell.column) * 1000003u ^ std::hash<std::int64_t>()(cell.row);
  }
};

// Left, top, right, bottom of a normalised rectangle; edges compare as
// values, so -0.0 and 0.0 are one key.
using Edges = std::array<double, 4>;

struct EdgesHash {
  std::size_t operator()(const Edges& edges) const noexcept {
    std::size_t seed = 0;
    for (double edge : edges) seed = seed * 31u ^ std::hash<double>()(edge + 0.0);
    return seed;
  }
};

bool isFinite(const QRectF& rect);
Edges normalize(const QRectF& rect);
QString describe(const QRectF& rect);

}  // namespace spatial_index_detail

// A uniform grid over the plane from text ids to values with rectangles.
// Queries answer the values whose rectangles meet a rectangle in the order
// the ids were first inserted. Painting and hit-testing ask the same
// rectangles many times per frame, so recent answers are kept until the
// next change. Not for concurrent use.
template <typename T>
class SpatialIndex {
 public:
  static constexpr double maxCellsPerEntry = 4096;
  static constexpr std::size_t queryCacheCapacity = 128;
  static constexpr std::size_t maxCachedResult = 2048;

  explicit SpatialIndex(double cellSize = 128) : _cellSize(cellSize) {
    if (!std::isfinite(cellSize) || cellSize <= 0) {
      throw std::invalid_argument(
          QStringLiteral("cellSize: 网格尺寸必须为正有限数 (%1)").arg(cellSize).toStdString());
    }
  }

  double cellSize() const { return _cellSize; }

  void upsert(const QString& id, const QRectF& bounds, T value) {
    if (!spatial_index_detail::isFinite(bounds)) {
      throw std::invalid_argument(
          QStringLiteral("bounds: 包围盒必须为有限数 (%1)").arg(spatial_index_detail::describe(bounds)).toStdString());
    }
    _clearQueryCache();
    const auto existing = _entries.find(id);
    const std::int64_t order = existing != _entries.end() ? existing->second.order : _nextOrder++;
    remove(id);
    const Edges edges = spatial_index_detail::normalize(bounds);
    const bool oversized = _isOversized(edges);
    SpatialEntry& entry =
        _entries.emplace(id, SpatialEntry{edges, std::move(value), oversized ? CellList{} : _cellsFor(edges), order})
            .first->second;
    if (oversized) _oversized.insert(&entry);
    for (const auto& cell : entry.cells) _cells[cell].push_back({entry.edges, entry.order, &entry});
  }

  void remove(const QString& id) {
    const auto found = _entries.find(id);
    if (found == _entries.end()) return;
    _clearQueryCache();
    const SpatialEntry* entry = &found->second;
    for (const auto& cell : entry->cells) {
      const auto members = _cells.find(cell);
      std::erase_if(members->second, [&](const CellMember& member) { return member.entry == entry; });
      if (members->second.empty()) _cells.erase(members);
    }
    _oversized.erase(entry);
    _entries.erase(found);
  }

  void clear() {
    _clearQueryCache();
    _entries.clear();
    _cells.clear();
    _nextOrder = 0;
    _oversized.clear();
  }

  std::vector<T> query(const QRectF& rect) { return _query(rect); }

  // The value held under id, or none.
  const T* find(const QString& id) const {
    const auto found = _entries.find(id);
    return found == _entries.end() ? nullptr : &found->second.value;
  }

  std::size_t size() const { return _entries.size(); }

 private:
  using Cell = spatial_index_detail::Cell;
  using CellHash = spatial_index_detail::CellHash;
  using Edges = spatial_index_detail::Edges;
  using CellList = std::vector<Cell>;

  struct SpatialEntry {
    Edges edges;
    T value;
    CellList cells;
    // When its id was first inserted: queries answer in this order.
    std::int64_t order;
  };

  // An entry as a cell holds it: what a query tests lies beside the others
  // of the cell instead of behind a pointer each, since a page of thousands
  // of strokes is asked about every frame.
  struct CellMember {
    Edges edges;
    std::int64_t order;
    const SpatialEntry* entry;
  };

  std::vector<T> _query(const QRectF& rect) {
    if (!spatial_index_detail::isFinite(rect)) return {};
    const Edges q = spatial_index_detail::normalize(rect);
    if (auto cached = _queryCache.get(q)) return *cached;

    // Entries, not their ids: a query runs on every eraser move, and a lasso
    // around a whole canvas meets tens of thousands of cell members; hashing
    // each id again cost most of it.
    std::vector<std::pair<std::int64_t, const SpatialEntry*>> candidates;
    const auto meetsQuery = [&](const SpatialEntry& entry) {
      if (_meets(entry.edges, q)) candidates.emplace_back(entry.order, &entry);
    };
    if (_isOversized(q)) {
      for (const auto& [id, entry] : _entries) meetsQuery(entry);
    } else {
      for (const SpatialEntry* entry : _oversized) meetsQuery(*entry);
      for (const auto& cell : _cellsFor(q)) {
        const auto members = _cells.find(cell);
        if (members == _cells.end()) continue;
        for (const CellMember& member : members->second) {
          if (_meets(member.edges, q) && _isFirstSharedCell(member.edges, q, cell))
            candidates.emplace_back(member.order, member.entry);
        }
      }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> values;
    values.reserve(candidates.size());
    for (const auto& [order, entry] : candidates) values.push_back(entry->value);
    if (values.size() <= maxCachedResult) _queryCache.set(q, values);
    return values;
  }

  static bool _meets(const Edges& e, const Edges& q) {
    return e[0] <= q[2] && e[2] >= q[0] && e[1] <= q[3] && e[3] >= q[1];
  }

  // An entry over several of the query's cells is answered once: from the
  // cell that holds the top-left corner of where the two meet.
  bool _isFirstSharedCell(const Edges& edges, const Edges& q, const Cell& cell) const {
    const auto column = static_cast<std::int64_t>(_cellIndex(std::max(edges[0], q[0])));
    const auto row = static_cast<std::int64_t>(_cellIndex(std::max(edges[1], q[1])));
    return cell.column == column && cell.row == row;
  }

  double _cellIndex(double coordinate) const { return std::floor(coordinate / _cellSize); }

  double _cellCount(const Edges& r) const {
    return (_cellIndex(r[2]) - _cellIndex(r[0]) + 1) * (_cellIndex(r[3]) - _cellIndex(r[1]) + 1);
  }

  // Cells far out on the plane have no integer column or row; a rectangle
  // there is kept like a huge one, outside the grid.
  bool _isOversized(const Edges& r) const {
    constexpr double gridLimit = 4.0e18;
    for (double edge : r) {
      if (std::abs(_cellIndex(edge)) > gridLimit) return true;
    }
    return _cellCount(r) > maxCellsPerEntry;
  }

  CellList _cellsFor(const Edges& r) const {
    CellList cells;
    const auto left = static_cast<std::int64_t>(_cellIndex(r[0]));
    const auto right = static_cast<std::int64_t>(_cellIndex(r[2]));
    const auto top = static_cast<std::int64_t>(_cellIndex(r[1]));
    const auto bottom = static_cast<std::int64_t>(_cellIndex(r[3]));
    for (std::int64_t column = left; column <= right; ++column) {
      for (std::int64_t row = top; row <= bottom; ++row) cells.push_back({column, row});
    }
    return cells;
  }

  void _clearQueryCache() { _queryCache = LruCache<Edges, std::vector<T>, spatial_index_detail::EdgesHash>(queryCacheCapacity); }

  double _cellSize;
  std::unordered_map<QString, SpatialEntry> _entries;
  std::int64_t _nextOrder = 0;
  // Entries stay where they are in _entries until removed, so cells can
  // hold them by address.
  std::unordered_map<Cell, std::vector<CellMember>, CellHash> _cells;
  std::unordered_set<const SpatialEntry*> _oversized;
  LruCache<Edges, std::vector<T>, spatial_index_detail::EdgesHash> _queryCache{queryCacheCapacity};
};
