#pragma once

#include "folira/drawpath/fountain_polygon.h"
#include "folira/drawpath/insertion_ordered_map.h"
#include "folira/drawpath/vertex_mesh.h"

#include <clipper.hpp>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// Triangles that cover the outline of one fountain stroke exactly once,
// although its polygons overlap. The plane is cut into square cells; per
// cell the polygons touching it are merged and clipped to the cell, and the
// contours are triangulated. When the outline changes only at its end, only
// the cells of the removed and added polygons are computed again.
class FountainMesh {
 public:
  // cellMeasure in working-space units; cells are at least 32 units wide.
  explicit FountainMesh(double cellMeasure);

  // Non-indexed meshes of the whole outline in the stroke's own units;
  // factor turns working-space units into them. Answers the previous result
  // itself when nothing changed.
  VertexMeshList update(const std::vector<FountainPolygonPtr>& polygons, double factor);

  std::int64_t estimatedBytes() const;

 private:
  using Cell = std::pair<std::int64_t, std::int64_t>;
  struct CellHash {
    std::size_t operator()(const Cell& cell) const {
      return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(cell.first) * 1000003u ^
                                        static_cast<std::uint64_t>(cell.second));
    }
  };

  void removeHullsFrom(std::size_t count, std::vector<Cell>& dirty);
  void addHull(const FountainPolygonPtr& polygon, std::vector<Cell>& dirty);
  std::vector<VertexMeshPtr> _triangulate(const Cell& cell, const std::vector<std::size_t>& hulls, double factor);

  std::int64_t _cellSize;
  std::vector<FountainPolygonPtr> _hulls;
  std::vector<ClipperLib::Path> _integerHulls;
  std::vector<std::vector<Cell>> _hullCells;
  std::unordered_map<Cell, std::vector<std::size_t>, CellHash> _cellHulls;
  InsertionOrderedMap<Cell, std::vector<VertexMeshPtr>, CellHash> _cellMeshes;
  std::unordered_map<Cell, std::int64_t, CellHash> _cellBytes;
  std::int64_t _cellMeshBytes = 0;
  std::int64_t _hullBytes = 0;
  std::optional<double> _lastScale;
  VertexMeshList _lastResult;
};
