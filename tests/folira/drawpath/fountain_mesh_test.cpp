/*
 * Checks that the mesh built from a stroke's overlapping polygons covers their union exactly once.
 * The mesh works in square cells and keeps its results between updates, so the tests compare
 * triangle areas with a reference union and also look at which result objects are reused, rebuilt
 * or dropped. Area is the main measure because a lost triangle lowers it and a doubled one raises
 * it, however the surface was cut up.
 */
#include "folira/drawpath/fountain_mesh.h"

#include "folira/drawpath/fountain_stroke_geometry.h"
#include "folira/drawpath/mesh_area.h"

#include <gtest/gtest.h>

#include <clipper.hpp>

#include <cmath>
#include <random>

namespace {

FountainPolygonPtr rectangle(double left, double top, double right, double bottom) {
  return std::make_shared<FountainPolygon>(FountainPolygon{{left, top}, {right, top}, {right, bottom}, {left, bottom}});
}

// The area of the polygons' union in working units, from one union of them
// all on the mesh's integer grid.
double unionArea(const std::vector<FountainPolygonPtr>& polygons) {
  ClipperLib::Clipper clipper;
  for (const auto& polygon : polygons) {
    ClipperLib::Path path;
    // Clipper works on integers, so coordinates are scaled by 4096 here and the area is divided by
    // 4096 squared at the end.
    for (const FountainPoint& p : *polygon) path.emplace_back(std::llround(p.x * 4096), std::llround(p.y * 4096));
    clipper.AddPath(path, ClipperLib::ptSubject, true);
  }
  ClipperLib::Paths result;
  clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  double area = 0;
  // Clipper's areas are signed: holes run the other way round and count as negative, so the plain
  // sum already leaves them out.
  for (const auto& path : result) area += ClipperLib::Area(path);
  return std::abs(area) / (4096.0 * 4096.0);
}

std::vector<FountainPolygonPtr> strokeOutline() {
  std::vector<StrokePoint> points;
  for (int i = 0; i < 200; ++i)
    points.push_back({i * 0.25, 8 * std::sin(i * 0.04), 0.4 + 0.5 * std::abs(std::sin(i * 0.1))});
  const auto list = StrokePointList::make(std::move(points));
  // The build leaves its outline in lastPolygons, which has to be read before another build
  // replaces it.
  FountainStrokeGeometry::build(QStringLiteral("mesh-test"), *list, 0.3, 1.5, 1.0);
  return FountainStrokeGeometry::lastPolygons()->polygons;
}

TEST(FountainMesh, TrianglesCoverTheUnionOfAStrokeOnce) {
  const auto polygons = strokeOutline();
  // The argument is the cell size: 1.5 * 160 / 25.4 * 2 is about 18.9 working units, small enough
  // for this stroke to need several cells.
  FountainMesh mesh(1.5 * 160 / 25.4 * 2);
  const auto meshes = mesh.update(polygons, 1.0);
  EXPECT_GT(meshes->size(), 1u);
  const double expected = unionArea(polygons);
  EXPECT_NEAR(triangleArea(*meshes), expected, expected * 1e-6);
  // Counts floats, not vertices: 60000 floats are 30000 vertices.
  for (const auto& m : *meshes) EXPECT_LE(m->positions().size(), 60000u);
}

TEST(FountainMesh, AnUnchangedListAnswersTheSameResultAndAFactorRescales) {
  const auto polygons = strokeOutline();
  FountainMesh mesh(40);
  const auto first = mesh.update(polygons, 1.0);
  // Compares pointers: an unchanged list must not cost a new result.
  EXPECT_EQ(mesh.update(polygons, 1.0), first);
  const auto doubled = mesh.update(polygons, 2.0);
  EXPECT_NE(doubled, first);
  // The factor stretches both axes, so doubling it makes the area four times as large.
  EXPECT_NEAR(triangleArea(*doubled), 4 * triangleArea(*first), 4 * triangleArea(*first) * 1e-6);

  // A list that starts with other polygon objects is rebuilt from scratch.
  std::vector<FountainPolygonPtr> copies;
  // Equal corners in new objects. The mesh recognises polygons by object, so these count as
  // another stroke although the area stays the same.
  for (const auto& p : polygons) copies.push_back(std::make_shared<FountainPolygon>(*p));
  const auto rebuilt = mesh.update(copies, 2.0);
  EXPECT_NE(rebuilt, doubled);
  EXPECT_NEAR(triangleArea(*rebuilt), triangleArea(*doubled), triangleArea(*doubled) * 1e-9);
}

TEST(FountainMesh, OverlapsCountOnceAndCellEdgesCutTriangles) {
  FountainMesh mesh(32);  // cells of 32 working units
  const std::vector<FountainPolygonPtr> polygons{rectangle(20, 0, 40, 10), rectangle(30, 5, 50, 20)};
  const auto meshes = mesh.update(polygons, 1.0);
  // 20 x 10 and 20 x 15, less the shared 10 x 5 counted once: 450.
  EXPECT_NEAR(triangleArea(*meshes), 200 + 300 - 50, 1e-3);
  for (const auto& m : *meshes) {
    const auto& p = m->positions();
    // Six floats make one triangle, with x at t, t + 2 and t + 4. The cell edge lies at x = 32,
    // and a corner exactly on it belongs to either side.
    for (std::size_t t = 0; t + 5 < p.size(); t += 6) {
      const bool left = p[t] <= 32 && p[t + 2] <= 32 && p[t + 4] <= 32;
      const bool right = p[t] >= 32 && p[t + 2] >= 32 && p[t + 4] >= 32;
      EXPECT_TRUE(left || right) << "triangle straddles the cell edge";
    }
  }
}

TEST(FountainMesh, HolesStayOpenAndIslandsInsideThemAreFilled) {
  FountainMesh mesh(1000);
  // Four strips overlap at the corners and frame an open square: 100 x 100 less 80 x 80 is 3600.
  // The 20 x 20 island inside adds 400.
  const std::vector<FountainPolygonPtr> frame{rectangle(0, 0, 100, 10), rectangle(0, 90, 100, 100),
                                              rectangle(0, 0, 10, 100), rectangle(90, 0, 100, 100),
                                              rectangle(40, 40, 60, 60)};
  EXPECT_NEAR(triangleArea(*mesh.update(frame, 1.0)), 3600 + 400, 1e-3);
}

TEST(FountainMesh, RandomOverlapsWithHolesAreCoveredExactly) {
  // Scattered thin slivers leave many holes and islands across cell edges.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(0, 120);
  std::uniform_real_distribution<double> angle(0, 6.283185307179586);
  std::vector<FountainPolygonPtr> polygons;
  // Each sliver is 30 long and 1.5 wide, so with cells of 32 many of them cross an edge.
  for (int i = 0; i < 300; ++i) {
    const double x = coordinate(random), y = coordinate(random), a = angle(random);
    const double dx = std::cos(a), dy = std::sin(a);
    polygons.push_back(
        std::make_shared<FountainPolygon>(FountainPolygon{{x, y},
                                                          {x + 30 * dx, y + 30 * dy},
                                                          {x + 30 * dx - 1.5 * dy, y + 30 * dy + 1.5 * dx},
                                                          {x - 1.5 * dy, y + 1.5 * dx}}));
  }
  FountainMesh mesh(32);
  const double expected = unionArea(polygons);
  // Crossings are rounded to the integer grid in each cell and in the
  // reference union alike, which leaves a few millionths of difference; a
  // lost or doubled triangle would differ by far more.
  EXPECT_NEAR(triangleArea(*mesh.update(polygons, 1.0)), expected, expected * 1e-5);
}

TEST(FountainMesh, RemovedPolygonsLeaveTheirCellsAndDegenerateOnesAddNothing) {
  FountainMesh mesh(32);
  const auto near = rectangle(1, 1, 5, 5);
  const auto far = rectangle(301, 301, 305, 305);
  const auto line = std::make_shared<FountainPolygon>(FountainPolygon{{1, 1}, {9, 9}});
  // Two squares of 4 x 4 make 32; the two-point line has no area.
  EXPECT_NEAR(triangleArea(*mesh.update({near, line, far}, 1.0)), 32, 1e-6);
  const std::int64_t withFar = mesh.estimatedBytes();
  // Dropping the last polygon must empty its cell, both in the meshes returned and in the memory
  // estimate.
  const auto meshes = mesh.update({near, line}, 1.0);
  EXPECT_NEAR(triangleArea(*meshes), 16, 1e-6);
  EXPECT_EQ(meshes->size(), 1u);
  EXPECT_LT(mesh.estimatedBytes(), withFar);
}

}  // namespace
