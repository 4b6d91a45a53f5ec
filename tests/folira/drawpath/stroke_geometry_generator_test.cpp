/*
 * Checks how strokes are turned into triangle meshes, mostly by counting vertices, since each cap,
 * join, quadrilateral and disc adds a known number. Finished strokes go through in batches, whose
 * result can be cached and is split into several meshes when large. A live stroke is generated
 * again as its point list grows, and its settled beginning is kept from call to call. The expected
 * positions include the offset that segmentStroke() gives its strokes.
 */
#include "folira/drawpath/stroke_geometry_generator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Generator = StrokeGeometryGenerator;

DrawPathInfo segmentStroke(const QString& id, std::vector<StrokePoint> points, double width = 2.0, qint64 version = 1,
                           QColor color = Qt::black) {
  return DrawPathInfo({.id = id,
                       .color = color,
                       .points = StrokePointList::make(std::move(points)),
                       .offset = QPointF(10, 20),
                       .width = width,
                       .version = version});
}

std::size_t vertices(const VertexMeshList& meshes) {
  std::size_t total = 0;
  for (const auto& mesh : *meshes) total += mesh->vertexCount();
  return total;
}

TEST(StrokeGeometryGenerator, PiecesOfCapsJoinsAndQuadrilaterals) {
  // The counts fit a fan of one centre plus its rim points at 15 degrees a step: a half-circle cap
  // has 12 steps and 1 + 13 = 14 vertices, a right angle 6 steps and 1 + 7 = 8, a full disc 24
  // steps and 1 + 25 = 26.
  const struct {
    const char* name;
    std::vector<StrokePoint> points;
    std::size_t vertices;
  } rows[] = {
      // start cap 14, quadrilateral 4, end cap 14
      {"two points", {{0, 0, 1}, {10, 0, 1}}, 32},
      // equal directions: no join at the middle point
      {"straight three", {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}}, 36},
      // a right angle adds a 6-step slice of 8 vertices
      {"right angle", {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}}, 44},
      // a disc of 24 triangles
      {"one point", {{5, 5, 1}}, 26},
  };
  for (const auto& row : rows) {
    const auto meshes = Generator::generateAllStrokesVertices({segmentStroke(row.name, row.points)}, false);
    ASSERT_EQ(meshes->size(), 1u) << row.name;
    EXPECT_EQ(vertices(meshes), row.vertices) << row.name;
  }
}

TEST(StrokeGeometryGenerator, ADiscHasTheRadiusOfHalfThePressuredWidth) {
  const auto meshes = Generator::generateAllStrokesVertices({segmentStroke("disc", {{5, 5, 1}})}, false);
  const auto& mesh = *meshes->front();
  EXPECT_EQ(mesh.triangleCount(), 24u);
  // Centre and rim carry the offset (10, 20) and the stroke's colour.
  EXPECT_FLOAT_EQ(mesh.positions()[0], 15.f);
  // Positions are x, y pairs, so index 2 is the x of the first rim vertex: 5 + 10 for the centre,
  // plus a radius of 2.0 / 2 at pressure 1.
  EXPECT_FLOAT_EQ(mesh.positions()[2], 16.f);
  EXPECT_EQ(mesh.colors()[3], QColor(Qt::black).rgba());
  // Zero pressure gives a zero radius, and the list comes back empty instead of holding a mesh
  // without area.
  EXPECT_TRUE(Generator::generateAllStrokesVertices({segmentStroke("flat", {{5, 5, 0}})}, false)->empty());
}

TEST(StrokeGeometryGenerator, ZeroPressurePointsPinchToAPoint) {
  const auto meshes =
      Generator::generateAllStrokesVertices({segmentStroke("pinch", {{0, 0, 1}, {10, 0, 0}, {20, 0, 1}})}, false);
  // The start cap takes vertices 0 to 13 and the first quadrilateral 14 to 17, so 16 and 17 are
  // its far end. At full pressure their y values would be 19 and 21 instead of both 20.
  const auto& p = meshes->front()->positions();
  // The first quadrilateral ends at (10, 0) + offset on both sides.
  EXPECT_FLOAT_EQ(p[2 * 16], 20.f);
  EXPECT_FLOAT_EQ(p[2 * 16 + 1], 20.f);
  EXPECT_FLOAT_EQ(p[2 * 17 + 1], 20.f);
}

TEST(StrokeGeometryGenerator, AStableBatchIsAnsweredFromItsCache) {
  const std::vector<DrawPathInfo> batch{segmentStroke("a", {{0, 0, 1}, {5, 5, 1}}),
                                        segmentStroke("b", {{0, 9, 1}, {5, 9, 1}})};
  const auto first = Generator::generateAllStrokesVertices(batch, true);
  EXPECT_EQ(Generator::generateAllStrokesVertices(batch, true), first);
  // The strokes are the same, so this inequality shows that lists are compared by identity and not
  // by their vertices.
  EXPECT_NE(Generator::generateAllStrokesVertices(batch, false), first);
  // One stroke with a new version is enough to miss the cache for the whole batch, even though its
  // id and point values are unchanged.
  const std::vector<DrawPathInfo> changed{batch[0], segmentStroke("b", {{0, 9, 1}, {5, 9, 1}}, 2.0, 2)};
  EXPECT_NE(Generator::generateAllStrokesVertices(changed, true), first);
}

TEST(StrokeGeometryGenerator, LargeBatchesSplitAtRunBoundaries) {
  std::vector<DrawPathInfo> batch;
  std::vector<StrokePoint> zigzag;
  // Every inner point is a sharp corner, so joins come on top of the 28 + 199 * 4 = 824 vertices
  // of caps and quadrilaterals in each stroke.
  for (int i = 0; i < 200; ++i) zigzag.push_back({double(i), double(i % 2) * 3, 1});
  for (int s = 0; s < 40; ++s) batch.push_back(segmentStroke(QStringLiteral("z%1").arg(s), zigzag));
  const auto meshes = Generator::generateAllStrokesVertices(batch, false);
  EXPECT_GT(meshes->size(), 1u);
  std::size_t total = 0;
  for (const auto& mesh : *meshes) {
    EXPECT_LE(mesh->vertexCount(), 65000u);
    EXPECT_LE(mesh->indices().size(), 120000u);
    total += mesh->vertexCount();
  }
  const auto single = Generator::generateAllStrokesVertices({batch[0]}, false);
  // Splitting must neither lose nor repeat vertices.
  EXPECT_EQ(total, 40 * vertices(single));
}

TEST(StrokeGeometryGenerator, ALiveStrokeFreezesAllButItsLastSevenPoints) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < 23; ++i) points.push_back({i * 2.0, (i % 3) * 1.5, 1});
  // The same list object and id are passed on every round, so the generator sees one growing
  // stroke and not 23 separate ones.
  const auto list = StrokePointList::make();
  VertexMeshPtr frozen;
  for (int n = 1; n <= 23; ++n) {
    list->append(points[n - 1]);
    const DrawPathInfo live({.id = QStringLiteral("live-seg"),
                             .color = Qt::blue,
                             .points = list,
                             .width = 1.0,
                             .isLive = true,
                             .realPointCount = std::min(n, 20)});
    const auto meshes = Generator::generateLiveStrokeVertices(live);
    // 20 real points freeze units 0 to 12: one group of 8 packed, 5 pending.
    if (n >= 16) {
      // At 16 points, 16 - 7 = 9 units are frozen, enough for the first group of 8. The 13 frozen
      // at the end fall short of a second group, so the front mesh must stay the same object.
      ASSERT_EQ(meshes->size(), 2u) << n;
      if (!frozen) frozen = meshes->front();
      EXPECT_EQ(meshes->front(), frozen);
    }
  }
  const DrawPathInfo whole(
      {.id = QStringLiteral("whole-seg"), .color = Qt::blue, .points = StrokePointList::make(points), .width = 1.0});
  const DrawPathInfo last({.id = QStringLiteral("live-seg"),
                           .color = Qt::blue,
                           .points = list,
                           .width = 1.0,
                           .isLive = true,
                           .realPointCount = 20});
  // Equal totals show that the seam between the frozen part and the tail drops or doubles nothing,
  // and that the three points beyond realPointCount are drawn too.
  EXPECT_EQ(vertices(Generator::generateLiveStrokeVertices(last)),
            vertices(Generator::generateAllStrokesVertices({whole}, false)));
}

}  // namespace
