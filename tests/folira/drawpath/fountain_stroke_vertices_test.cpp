/*
 * Builds fountain strokes from made-up points and checks the meshes they give, how finished
 * results are kept and found again, and how live strokes grow. Many tests build twice and compare
 * the returned lists by identity: the same list means the kept result was found, another one that
 * it was built anew. The rest compare shapes, by area, bounds or painted coverage. The geometry
 * class holds state between calls, since lastPolygons() and completedMeshCapture belong to no
 * single stroke, so the order of calls within a test matters.
 */
#include "folira/drawpath/fountain_stroke_geometry.h"

#include "folira/drawpath/fountain_opaque_vertices.h"
#include "folira/drawpath/mesh_area.h"
#include "folira/drawpath/mesh_outline.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

using Geometry = FountainStrokeGeometry;

// Gives the same points for the same arguments, which lets a test make an equal list twice or
// change one point of a copy. The points lie 0.3 apart in x, so 60 of them reach from 0 to 17.7.
std::vector<StrokePoint> wavePoints(int count, double pressure = 0.7) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < count; ++i) points.push_back({i * 0.3, 4 * std::sin(i * 0.07), pressure});
  return points;
}

// The counter is shared by all names and tests, so a key cannot meet geometry that an earlier
// build left under the same one.
QString uniqueKey(const char* name) {
  static int counter = 0;
  return QStringLiteral("%1:%2").arg(QLatin1String(name)).arg(++counter);
}

// Of use for live meshes, which hold triangles; a finished opaque mesh reports no vertices and
// would add nothing.
std::size_t vertexTotal(const VertexMeshList& meshes) {
  std::size_t total = 0;
  for (const auto& mesh : *meshes) total += mesh->vertexCount();
  return total;
}

TEST(FountainStrokeVertices, NothingToDrawGivesNoMeshes) {
  const auto points = StrokePointList::make(wavePoints(5));
  // Five points are present but none counts as real, which must come out like the empty list
  // below.
  EXPECT_TRUE(Geometry::buildVertices(uniqueKey("none"), *points, 0.3, 1, 1, {.realPointCount = 0})->empty());
  EXPECT_TRUE(Geometry::buildVertices(uniqueKey("none"), *StrokePointList::make(), 0.3, 1, 1)->empty());
}

TEST(FountainStrokeVertices, FinalResultsAreAttachedToThePointList) {
  const auto points = StrokePointList::make(wavePoints(60));
  const QString key = uniqueKey("final");
  const auto opaque = Geometry::buildVertices(key, *points, 0.3, 1, 1, {.opaque = true});
  EXPECT_EQ(Geometry::buildVertices(key, *points, 0.3, 1, 1, {.opaque = true}), opaque);

  // Leaving out the opaque option asks for the other variant of the same stroke, under the same
  // key, so it must not be answered with the opaque list.
  const auto unionMeshes = Geometry::buildVertices(key, *points, 0.3, 1, 1);
  EXPECT_NE(unionMeshes, opaque);
  EXPECT_EQ(Geometry::buildVertices(key, *points, 0.3, 1, 1), unionMeshes);
  // Switching back finds the opaque variant kept beside the latest result.
  EXPECT_EQ(Geometry::buildVertices(key, *points, 0.3, 1, 1, {.opaque = true}), opaque);

  // The final opaque meshes keep the outline of their fans alone: it covers
  // what the union meshes cover.
  EXPECT_GT(triangleArea(*unionMeshes), 0);
  // The two forms are measured differently, one by its triangles and one by its contours, so their
  // areas may differ by a thousandth.
  EXPECT_NEAR(outlineArea(*opaque), triangleArea(*unionMeshes), 1e-3 * triangleArea(*unionMeshes));
}

TEST(FountainStrokeVertices, FinishedMeshesKeepTheirOutlineAndNoTriangles) {
  const auto points = StrokePointList::make(wavePoints(50));
  // This way takes plain points and no key, while the build below goes through a point list; both
  // have to end in the same outline.
  const FinishedFountainGeometry finished = Geometry::buildFinished(points->points(), 0.3, 1, 1);
  const auto built = Geometry::buildVertices(uniqueKey("kept"), *points, 0.3, 1, 1, {.opaque = true});
  for (const VertexMeshList& meshes : {finished.vertices, built}) {
    ASSERT_EQ(meshes->size(), 1u);
    const VertexMesh& mesh = *meshes->front();
    EXPECT_EQ(mesh.vertexCount(), 0u);
    EXPECT_TRUE(mesh.indices().empty());
    EXPECT_TRUE(mesh.outline().isWellFormed());
    EXPECT_FALSE(mesh.outline().ends().empty());
    EXPECT_EQ(mesh.fill().size(), 1u);
    // The filled path must reach the reported bounds on all four sides, so bounds that are too
    // wide fail as well as bounds that are too narrow.
    const QRectF filled = mesh.fill().front().path.boundingRect();
    for (auto edge : {&QRectF::left, &QRectF::top, &QRectF::right, &QRectF::bottom}) {
      EXPECT_NEAR((filled.*edge)(), (finished.bounds.*edge)(), 1e-3);
    }
  }
  EXPECT_EQ(finished.vertices->front()->outline(), built->front()->outline());
}

// The name is shown by the trace when a case fails.
struct OutlineCase {
  const char* name;
  std::vector<StrokePoint> points;
};

// Collects strokes that cross, touch or double back on themselves, along with ones that have
// hardly any ink, as these are the shapes where joining pieces into one outline can drop or add
// area.
std::vector<OutlineCase> outlineCases() {
  std::vector<StrokePoint> loop, turns, scribble, fading;
  for (int i = 0; i <= 80; ++i) {
    // The angle ends at 2.4 pi, or 1.2 turns, so the end passes the beginning again while the
    // drift of 0.05 a point keeps the two apart.
    const double a = i * 2.4 * std::numbers::pi / 80;
    loop.push_back({6 + 3 * std::sin(a) + i * 0.05, 6 - 3 * std::cos(a), 0.8});
  }
  // Five steps up and five down make a zigzag: y is 3.2 at i = 4, 4 at i = 5, 0.8 at i = 9 and 0
  // at i = 10.
  for (int i = 0; i <= 40; ++i) turns.push_back({i * 0.3, (i / 5) % 2 == 0 ? (i % 5) * 0.8 : (5 - i % 5) * 0.8, 0.6});
  for (int i = 0; i <= 120; ++i) scribble.push_back({5 + 4 * std::sin(i * 0.9), 5 + i * 0.02, 0.5 + 0.4 * std::sin(i * 0.3)});
  // Pressure drops to zero at every seventh point, the first included, and otherwise falls
  // steadily until it is zero at i = 30.
  for (int i = 0; i <= 30; ++i) fading.push_back({i * 0.4, 2 * std::sin(i * 0.2), i % 7 == 0 ? 0.0 : 1.0 - i / 30.0});
  std::vector<StrokePoint> reversing, cursive, spiral;
  // x runs from 2 to 10 and back to 2 while y rises by 0.4 in all, so the way back lies almost on
  // the way out.
  for (int i = 0; i <= 40; ++i) reversing.push_back({2 + (i <= 20 ? i : 40 - i) * 0.4, 3 + 0.01 * i, 0.7});
  for (int i = 0; i <= 60; ++i) {
    const double t = i * 0.24;
    cursive.push_back({2 + t * 0.55 + 2.2 * std::cos(t * 0.9), 5 + 3 * std::sin(t * 0.9), 0.45 + 0.4 * std::abs(std::sin(t * 0.31))});
  }
  for (int i = 0; i <= 90; ++i) {
    // The radius grows by 0.12 per radian, about 0.75 a turn, which is less than the width of 1.2
    // the strokes are built with.
    const double a = i * 0.25;
    spiral.push_back({7 + (0.3 + a * 0.12) * std::cos(a), 7 + (0.3 + a * 0.12) * std::sin(a), 0.9});
  }
  return {{"loop", loop},
          {"reversing on itself", reversing},
          {"cursive loops crossing", cursive},
          {"tight spiral", spiral},
          {"sharp turns", turns},
          {"scribble over itself", scribble},
          {"pressure falling to nothing", fading},
          {"two points", {{1, 1, 0.7}, {4, 2, 0.7}}},
          {"no pressure", {{1, 1, 0}, {2, 2, 0}, {3, 1, 0}}}};
}

// The union of every piece of the outline as it is.
std::vector<VertexMeshPtr> unitedPieces(const std::vector<StrokePoint>& points, double width) {
  const auto list = StrokePointList::make(points);
  // Called for the polygons it leaves in lastPolygons(), which are read straight afterwards;
  // another build in between would replace them.
  Geometry::build(uniqueKey("pieces"), *list, 0.3, width, 1, {.cacheCompleted = false});
  std::vector<VertexMeshPtr> triangles;
  FountainOpaqueVertices::append(Geometry::lastPolygons()->polygons, Geometry::strokeUnitsPerWorkingUnit(1), triangles);
  std::vector<VertexMeshPtr> united;
  for (const VertexMeshPtr& mesh : triangles) {
    // Unites the triangles of one mesh at a time, so pieces in different meshes may still overlap
    // in the result.
    united.push_back(std::make_shared<VertexMesh>(MeshOutline::unitedOf(mesh->positions(), mesh->indices())));
  }
  return united;
}

QPainterPath fillOf(const std::vector<VertexMeshPtr>& meshes) {
  QPainterPath path;
  // With the default odd-even rule, places covered by two overlapping meshes would turn into
  // holes.
  path.setFillRule(Qt::WindingFill);
  for (const VertexMeshPtr& mesh : meshes) path.addPath(mesh->fill().front().path);
  return path;
}

QImage painted(const QPainterPath& path) {
  // At 16 pixels a unit the image shows 0 to 15 in both directions. Ink beyond that is cut off, as
  // where the fading stroke dips to a y of about -2, and is then compared by area alone.
  QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(16, 16);
  painter.fillPath(path, Qt::black);
  return image;
}

// The largest difference in coverage between two paints, of 255.
int largestCoverageDifference(const QImage& a, const QImage& b) {
  // Reads b at the coordinates of a, so both images must have the same size, as those from
  // painted() do.
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) largest = std::max(largest, std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
  }
  return largest;
}

TEST(FountainStrokeVertices, AFinishedOutlineFillsWhatTheUnionOfItsPiecesFills) {
  for (const OutlineCase& c : outlineCases()) {
    SCOPED_TRACE(c.name);
    const FinishedFountainGeometry finished = Geometry::buildFinished(c.points, 0.3, 1.2, 1);
    const std::vector<VertexMeshPtr> pieces = unitedPieces(c.points, 1.2);
    EXPECT_LE(largestCoverageDifference(painted(fillOf(*finished.vertices)), painted(fillOf(pieces))), 2);
    // The tolerance scales with the area, so if the pieces enclose nothing, the finished outline
    // must enclose nothing either.
    EXPECT_NEAR(outlineArea(*finished.vertices), outlineArea(pieces), 1e-6 * outlineArea(pieces));
  }
}

TEST(FountainStrokeVertices, AChangedLastPointDefeatsTheMatch) {
  const auto points = StrokePointList::make(wavePoints(30));
  const QString key = uniqueKey("changed");
  const auto first = Geometry::buildVertices(key, *points, 0.3, 1, 1, {.opaque = true});
  StrokePoint last = points->back();
  // Taking the last point off and putting it back with another pressure leaves the count at 30 and
  // the position as it was, so a match that looked at those alone would return the old meshes.
  points->removeLast();
  last.pressure = 0.2;
  points->append(last);
  EXPECT_NE(Geometry::buildVertices(key, *points, 0.3, 1, 1, {.opaque = true}), first);
}

TEST(FountainStrokeVertices, ReusedGeometryIsFoundUnderTheNewKey) {
  const auto points = StrokePointList::make(wavePoints(40));
  // A separate list with equal points, so anything found through it must have been carried over by
  // the call below.
  const auto copy = StrokePointList::make(points->points());
  const auto vertices = Geometry::buildVertices(QStringLiteral("old:1"), *points, 0.3, 1, 1, {.opaque = true});
  const QRectF rect = Geometry::bounds(QStringLiteral("old:1"), *points, 0.3, 1, 1);
  Geometry::reuseCompletedGeometry(*points, QStringLiteral("old:1"), *copy, QStringLiteral("new:2"));
  EXPECT_EQ(Geometry::buildVertices(QStringLiteral("new:2"), *copy, 0.3, 1, 1, {.opaque = true}), vertices);
  EXPECT_EQ(Geometry::bounds(QStringLiteral("new:2"), *copy, 0.3, 1, 1), rect);

  // Lists that differ carry nothing over.
  auto other = wavePoints(40);
  // One coordinate of one point among 40 is enough to make the lists differ.
  other[10].x += 1;
  const auto differing = StrokePointList::make(other);
  Geometry::reuseCompletedGeometry(*points, QStringLiteral("old:1"), *differing, QStringLiteral("new:3"));
  EXPECT_NE(Geometry::buildVertices(QStringLiteral("new:3"), *differing, 0.3, 1, 1, {.opaque = true}), vertices);
}

TEST(FountainStrokeVertices, BoundsOfAnOutlineWithoutPointsIsTheZeroRectangle) {
  // Two points in the same place without pressure leave no outline to measure.
  const auto points = StrokePointList::make({{3, 3, 0}, {3, 3, 0}});
  EXPECT_EQ(Geometry::bounds(uniqueKey("empty"), *points, 0.3, 1, 1), QRectF());
  const auto stroke = StrokePointList::make(wavePoints(20));
  const QRectF rect = Geometry::bounds(uniqueKey("bounds"), *stroke, 0.3, 1, 1);
  EXPECT_NEAR(rect.left(), -0.35, 0.01);  // half of the 0.7 mm tip
  // The last point lies at x = 5.7, and the ink has to reach past it.
  EXPECT_GT(rect.right(), 19 * 0.3);
}

TEST(FountainStrokeVertices, FinishedOpaqueMeshesAreCapturedAndRestored) {
  VertexMeshList captured;
  QString capturedKey;
  QRectF capturedBounds;
  // The hook is shared by all builds and writes to locals of this test, so it is cleared right
  // after the one build it should see.
  Geometry::completedMeshCapture = [&](const StrokePointList&, const QString& key, const VertexMeshList& meshes,
                                       const QRectF& bounds) {
    capturedKey = key;
    captured = meshes;
    capturedBounds = bounds;
  };
  const auto points = StrokePointList::make(wavePoints(50));
  const QString key = uniqueKey("captured");
  const auto built = Geometry::buildVertices(key, *points, 0.3, 1, 1, {.opaque = true});
  Geometry::completedMeshCapture = nullptr;
  EXPECT_EQ(captured, built);
  EXPECT_EQ(capturedKey, Geometry::verticesKey(Geometry::geometryKey(key, 1, 1, 0.3), true));

  std::vector<OutlineContours> outlines;
  for (const VertexMeshPtr& mesh : *captured) outlines.push_back(mesh->outline());
  // A new list with equal points has no geometry attached, as if the stroke had been loaded again.
  const auto reloaded = StrokePointList::make(points->points());
  const auto attached = Geometry::restoreCompletedMesh(*reloaded, capturedKey, outlines, capturedBounds);
  const auto restored = Geometry::buildVertices(key, *reloaded, 0.3, 1, 1, {.opaque = true});
  // Getting back the very list that was attached shows that the build used the restored outline
  // and made no meshes of its own.
  EXPECT_EQ(restored, attached);
  ASSERT_EQ(restored->size(), built->size());
  EXPECT_EQ((*restored)[0]->outline(), (*built)[0]->outline());
  // Coordinates are stored flat as x, y, so more than six numbers means more than a triangle.
  EXPECT_GT((*restored)[0]->outline().points().size(), 6u);
  EXPECT_EQ(Geometry::bounds(key, *reloaded, 0.3, 1, 1), capturedBounds);

  // Three numbers leave an x without its y.
  EXPECT_THROW(Geometry::restoreCompletedMesh(*reloaded, capturedKey, {OutlineContours({1, 2, 3}, {1})}, {}),
               std::invalid_argument);
  // Six numbers make three points, but the contour claims to end after the fourth.
  EXPECT_THROW(Geometry::restoreCompletedMesh(*reloaded, capturedKey, {OutlineContours({0, 0, 1, 0, 1, 1}, {4})}, {}),
               std::invalid_argument);
  EXPECT_THROW(Geometry::restoreCompletedMesh(*reloaded, QStringLiteral("nokey"), outlines, {}), std::out_of_range);
}

TEST(FountainStrokeVertices, ALiveStrokeConvertsCommittedPolygonsOnce) {
  const auto full = wavePoints(400);
  const auto live = StrokePointList::make();
  const QString key = uniqueKey("live");
  VertexMeshPtr firstBatch;
  for (const StrokePoint& point : full) {
    live->append(point);
    const int real = static_cast<int>(live->size());
    const auto meshes =
        Geometry::buildVertices(key, *live, 0.3, 1, 1, {.opaque = true, .preview = true, .realPointCount = real});
    // Waits until enough polygons are committed for the first mesh to be settled; from then on
    // every frame must return that same mesh and not an equal copy.
    if (Geometry::lastPolygons()->committedCount() > 300) {
      if (!firstBatch) firstBatch = meshes->front();
      EXPECT_EQ(meshes->front(), firstBatch);
    }
  }
  // Fails if the threshold was not reached, in which case the loop compared nothing.
  EXPECT_TRUE(firstBatch);
}

TEST(FountainStrokeVertices, AnotherStrokesBuildNeverTrimsALiveStroke) {
  const auto live = StrokePointList::make(wavePoints(80));
  const QString key = uniqueKey("live");
  const FountainVertexOptions frame{.opaque = true, .preview = true, .realPointCount = 80};
  const auto before = Geometry::buildVertices(key, *live, 0.3, 1, 1, frame);
  // Noted before the other stroke is measured, because that replaces what lastPolygons()
  // describes.
  const std::size_t polygons = Geometry::lastPolygons()->polygons.size();
  // bounds() of another stroke leaves tentative polygons of its own behind.
  const auto other = StrokePointList::make(wavePoints(50));
  Geometry::bounds(uniqueKey("other"), *other, 0.3, 1, 1);
  // Without tentative polygons left by the other stroke, the rebuild below would have nothing to
  // mistake for its own.
  ASSERT_GT(Geometry::lastPolygons()->tentativeCount, 0u);

  const auto again = Geometry::buildVertices(key, *live, 0.3, 1, 1, frame);
  EXPECT_EQ(Geometry::lastPolygons()->polygons.size(), polygons);
  EXPECT_EQ(vertexTotal(again), vertexTotal(before));
  EXPECT_NEAR(triangleArea(*again), triangleArea(*before), 1e-9);
}

}  // namespace
