/*
 * Keeps a triangulated union of a stroke's polygons up to date, cell by cell. An update compares
 * the new polygon list with the previous one, drops the polygons after the common start, adds the
 * new ones and triangulates again the cells they mark as dirty. The lists _hulls, _integerHulls
 * and _hullCells run in parallel by polygon index, and _cellHulls maps a cell back to those
 * indices, so they have to change together.
 */
#include "folira/drawpath/fountain_mesh.h"

#include "toolkit/geometry/ear_clipper.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace {

// Working-space units become integers on a grid of 1/4096.
constexpr double kGrid = 4096.0;
// A multiple of six, the values of one triangle: a flush at 60000 falls after exactly 10000
// triangles. Another limit has to keep that.
constexpr std::size_t kMeshValueLimit = 60000;

// Integer division rounds toward zero, which would put coordinates on both sides of the origin
// into cell 0; here -1 divided by 131072 gives -1.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// An estimate in bytes. addHull adds and removeHullsFrom subtracts the same amount, so _hullBytes
// is back at zero once the last polygon is gone.
std::int64_t hullCost(std::size_t pointCount) { return static_cast<std::int64_t>(pointCount) * 96 + 128; }

// Collects a cell's triangles in meshes of at most 60000 values, so that no
// triangle is ever split across meshes.
class CellMeshWriter {
 public:
  CellMeshWriter(double factor, std::vector<VertexMeshPtr>& meshes, std::int64_t& bytes)
      : _factor(factor), _meshes(meshes), _bytes(bytes) {}

  // The first ring is the outer contour, the others are its holes. A hole start counts vertices,
  // not values: after an outer ring of 4 points, which is 8 values, the first hole starts at 4.
  void addRings(const std::vector<const ClipperLib::Path*>& rings) {
    std::vector<double> coordinates;
    std::vector<std::uint32_t> holeStarts;
    for (const ClipperLib::Path* ring : rings) {
      if (!coordinates.empty()) holeStarts.push_back(static_cast<std::uint32_t>(coordinates.size() / 2));
      for (const ClipperLib::IntPoint& p : *ring) {
        coordinates.push_back(static_cast<double>(p.X));
        coordinates.push_back(static_cast<double>(p.Y));
      }
    }
    for (std::uint32_t index : tk::geometry::EarClipper::triangulate(coordinates, holeStarts)) {
      _buffer.push_back(static_cast<float>(coordinates[2 * index] / kGrid * _factor));
      _buffer.push_back(static_cast<float>(coordinates[2 * index + 1] / kGrid * _factor));
      if (_buffer.size() >= kMeshValueLimit) flush();
    }
  }

  void flush() {
    if (_buffer.empty()) return;
    _bytes += static_cast<std::int64_t>(_buffer.size()) * 4 + 128;
    _meshes.push_back(std::make_shared<VertexMesh>(std::move(_buffer)));
    _buffer = {};
  }

 private:
  double _factor;
  std::vector<VertexMeshPtr>& _meshes;
  std::int64_t& _bytes;
  std::vector<float> _buffer;
};

// The root of the tree has an empty contour and is passed over. The children of an outer contour
// are its holes, and the children of a hole are outer contours again, which the recursion reaches.
void visit(const ClipperLib::PolyNode& node, CellMeshWriter& writer) {
  if (!node.Contour.empty() && !node.IsHole()) {
    std::vector<const ClipperLib::Path*> rings{&node.Contour};
    for (const ClipperLib::PolyNode* child : node.Childs) rings.push_back(&child->Contour);
    writer.addRings(rings);
  }
  for (const ClipperLib::PolyNode* child : node.Childs) visit(*child, writer);
}

}  // namespace

FountainMesh::FountainMesh(double cellMeasure) : _cellSize(std::llround(std::max(cellMeasure, 32.0) * kGrid)) {}

std::int64_t FountainMesh::estimatedBytes() const {
  return _cellMeshBytes + _hullBytes + static_cast<std::int64_t>(_cellHulls.size()) * 256;
}

// Removing from the end keeps the indices of the remaining polygons valid in _cellHulls. Cells
// left without polygons stay there until update drops them.
void FountainMesh::removeHullsFrom(std::size_t count, std::vector<Cell>& dirty) {
  while (_hulls.size() > count) {
    const std::size_t k = _hulls.size() - 1;
    for (const Cell& cell : _hullCells[k]) {
      auto& hulls = _cellHulls[cell];
      hulls.erase(std::remove(hulls.begin(), hulls.end(), k), hulls.end());
      dirty.push_back(cell);
    }
    _hullBytes -= hullCost(_hulls[k]->size());
    _hulls.pop_back();
    _integerHulls.pop_back();
    _hullCells.pop_back();
  }
}

void FountainMesh::addHull(const FountainPolygonPtr& polygon, std::vector<Cell>& dirty) {
  ClipperLib::Path integer;
  integer.reserve(polygon->size());
  for (const FountainPoint& p : *polygon) integer.emplace_back(std::llround(p.x * kGrid), std::llround(p.y * kGrid));
  std::vector<Cell> cells;
  // An empty polygon gets no cells but still takes its place in the parallel lists.
  if (!integer.empty()) {
    auto [minX, maxX] =
        std::minmax_element(integer.begin(), integer.end(), [](const auto& a, const auto& b) { return a.X < b.X; });
    auto [minY, maxY] =
        std::minmax_element(integer.begin(), integer.end(), [](const auto& a, const auto& b) { return a.Y < b.Y; });
    const std::size_t index = _hulls.size();
    // The bounding box picks the cells, so a cell may list a polygon that does not reach it;
    // clipping then leaves nothing of it.
    for (std::int64_t cx = floorDiv(minX->X, _cellSize); cx <= floorDiv(maxX->X, _cellSize); ++cx) {
      for (std::int64_t cy = floorDiv(minY->Y, _cellSize); cy <= floorDiv(maxY->Y, _cellSize); ++cy) {
        const Cell cell{cx, cy};
        cells.push_back(cell);
        _cellHulls[cell].push_back(index);
        dirty.push_back(cell);
      }
    }
  }
  _hullBytes += hullCost(polygon->size());
  _hulls.push_back(polygon);
  _integerHulls.push_back(std::move(integer));
  _hullCells.push_back(std::move(cells));
}

VertexMeshList FountainMesh::update(const std::vector<FountainPolygonPtr>& polygons, double factor) {
  // Polygons are compared by pointer, which is enough because a shared polygon is never changed.
  std::size_t same = 0;
  while (same < _hulls.size() && same < polygons.size() && _hulls[same] == polygons[same]) ++same;
  if (same == _hulls.size() && same == polygons.size() && _lastScale == factor && _lastResult) return _lastResult;

  std::vector<Cell> dirty;
  removeHullsFrom(same, dirty);
  for (std::size_t i = same; i < polygons.size(); ++i) addHull(polygons[i], dirty);
  // Vertices are stored with the factor applied, so a new factor makes each cell dirty.
  if (_lastScale != factor) {
    for (const auto& [cell, hulls] : _cellHulls) dirty.push_back(cell);
  }
  _lastScale = factor;

  std::unordered_set<Cell, CellHash> seen;
  for (const Cell& cell : dirty) {
    if (!seen.insert(cell).second) continue;
    // The old share leaves the total before _triangulate writes the new one into _cellBytes.
    if (auto bytes = _cellBytes.find(cell); bytes != _cellBytes.end()) {
      _cellMeshBytes -= bytes->second;
      _cellBytes.erase(bytes);
    }
    auto hulls = _cellHulls.find(cell);
    if (hulls == _cellHulls.end() || hulls->second.empty()) {
      if (hulls != _cellHulls.end()) _cellHulls.erase(hulls);
      _cellMeshes.erase(cell);
      continue;
    }
    _cellMeshes.assign(cell, _triangulate(cell, hulls->second, factor));
    _cellMeshBytes += _cellBytes[cell];
  }

  auto result = std::make_shared<std::vector<VertexMeshPtr>>();
  for (const auto& [cell, meshes] : _cellMeshes) result->insert(result->end(), meshes.begin(), meshes.end());
  _lastResult = std::move(result);
  return _lastResult;
}

std::vector<VertexMeshPtr> FountainMesh::_triangulate(const Cell& cell, const std::vector<std::size_t>& hulls,
                                                      double factor) {
  const auto [cx, cy] = cell;
  ClipperLib::Clipper clipper;
  for (std::size_t index : hulls) clipper.AddPath(_integerHulls[index], ClipperLib::ptSubject, true);
  const ClipperLib::Path square{{cx * _cellSize, cy * _cellSize},
                                {(cx + 1) * _cellSize, cy * _cellSize},
                                {(cx + 1) * _cellSize, (cy + 1) * _cellSize},
                                {cx * _cellSize, (cy + 1) * _cellSize}};
  clipper.AddPath(square, ClipperLib::ptClip, true);
  ClipperLib::PolyTree tree;
  bool merged = false;
  try {
    // Non-zero filling merges the overlapping polygons while the intersection cuts them to the
    // square. A false result and an exception end in the same error below.
    merged = clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  } catch (const ClipperLib::clipperException&) {
    merged = false;
  }
  if (!merged) {
    throw std::runtime_error(
        QStringLiteral("钢笔整数轮廓合并失败：cell=(%1, %2) hulls=%3").arg(cx).arg(cy).arg(hulls.size()).toStdString());
  }
  std::vector<VertexMeshPtr> meshes;
  std::int64_t& bytes = _cellBytes[cell];
  bytes = 0;
  CellMeshWriter writer(factor, meshes, bytes);
  visit(tree, writer);
  writer.flush();
  return meshes;
}
