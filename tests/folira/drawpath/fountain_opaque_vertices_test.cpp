/*
 * Checks the plain triangle meshes made from polygons without uniting them. Polygons are appended
 * to a mesh until the next one would take it past 60000 vertices; that one then starts a new mesh
 * whole, because its indices can only refer to vertices of their own mesh.
 */
#include "folira/drawpath/fountain_opaque_vertices.h"

#include <gtest/gtest.h>

namespace {

// Only the number of corners matters to the tests; the shape may cross itself.
FountainPolygonPtr polygonOf(std::size_t corners) {
  auto polygon = std::make_shared<FountainPolygon>();
  for (std::size_t i = 0; i < corners; ++i) polygon->push_back({double(i % 7), double(i % 5)});
  return polygon;
}

TEST(FountainOpaqueVertices, SplitsAt60000VerticesBetweenPolygons) {
  // 19999 triangles (59997 vertices) and a quad: 60001 vertices in all.
  std::vector<FountainPolygonPtr> polygons(19999, polygonOf(3));
  polygons.push_back(polygonOf(4));
  polygons.push_back(polygonOf(2));  // too small to fill anything
  std::vector<VertexMeshPtr> meshes;
  FountainOpaqueVertices::append(polygons, 1.0, meshes);
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_EQ(meshes[0]->vertexCount(), 59997u);
  EXPECT_EQ(meshes[1]->vertexCount(), 4u);
  // The quad is a fan from its first corner, with indices starting again at 0.
  EXPECT_EQ(meshes[1]->indices(), (std::vector<quint16>{0, 1, 2, 0, 2, 3}));
}

TEST(FountainOpaqueVertices, PositionsLieOnTheGridTimesTheFactor) {
  const auto polygon = std::make_shared<FountainPolygon>(FountainPolygon{{0.1, 0.2}, {1, 0}, {1, 1}});
  std::vector<VertexMeshPtr> meshes;
  FountainOpaqueVertices::append(std::vector<FountainPolygonPtr>{polygon}, 0.5, meshes);
  ASSERT_EQ(meshes.size(), 1u);
  // 0.1 * 4096 is 409.6, which rounds to 410 before the factor is applied.
  EXPECT_FLOAT_EQ(meshes[0]->positions()[0], static_cast<float>(410.0 / 4096 * 0.5));
}

TEST(FountainOpaqueVertices, NothingToFillGivesNoMeshes) {
  std::vector<VertexMeshPtr> meshes;
  FountainOpaqueVertices::append(std::vector<FountainPolygonPtr>{polygonOf(2), polygonOf(0)}, 1.0, meshes);
  EXPECT_TRUE(meshes.empty());
}

}  // namespace
