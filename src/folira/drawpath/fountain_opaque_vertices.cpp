/*
 * Turns outline polygons into indexed triangle fans without merging their overlaps. Polygons
 * gather in a batch, which goes to the output when the next one would exceed the vertex limit, and
 * once more at the end.
 */
#include "folira/drawpath/fountain_opaque_vertices.h"

#include "folira/drawpath/outline_grid.h"

namespace {

constexpr std::size_t kVertexLimit = 60000;

}  // namespace

float FountainOpaqueVertices::onGrid(double value, double factor) {
  return static_cast<float>(double(nearestWhole(value * 4096)) / 4096 * factor);
}

void FountainOpaqueVertices::append(std::span<const FountainPolygonPtr> polygons, double factor,
                                    std::vector<VertexMeshPtr>& out, MeshFillMode fillMode) {
  MeshBatch batch;
  auto flush = [&] {
    if (batch.positions.empty()) return;
    out.push_back(std::make_shared<VertexMesh>(std::move(batch.positions), std::move(batch.indices),
                                               std::vector<quint32>{}, fillMode));
    batch = {};
  };
  for (const FountainPolygonPtr& pointer : polygons) {
    const FountainPolygon& polygon = *pointer;
    if (polygon.size() <= 2) continue;
    if (batch.positions.size() / 2 + polygon.size() > kVertexLimit) flush();
    // Taken after the flush, as indices count within one mesh.
    const std::size_t base = batch.positions.size() / 2;
    for (const FountainPoint& p : polygon) {
      batch.positions.push_back(onGrid(p.x, factor));
      batch.positions.push_back(onGrid(p.y, factor));
    }
    // The fan starts at the first vertex and covers the polygon because it is convex: 5 points
    // give the triangles 0-1-2, 0-2-3 and 0-3-4, counted from base.
    for (std::size_t j = 1; j + 1 < polygon.size(); ++j) {
      batch.indices.push_back(static_cast<quint16>(base));
      batch.indices.push_back(static_cast<quint16>(base + j));
      batch.indices.push_back(static_cast<quint16>(base + j + 1));
    }
  }
  flush();
}
