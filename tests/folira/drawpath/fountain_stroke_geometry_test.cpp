/*
 * Checks how a fountain pen stroke becomes a list of polygons, and when that list is reused. A
 * build returns its outline through lastPolygons, state shared by the whole process, so the tests
 * read it straight after the build they mean. Growing strokes continue from what is cached under
 * their key, while finished ones are answered from a completed copy. The last polygons of a list
 * may be tentative: they belong to the tail and can change when more points arrive.
 */
#include "folira/drawpath/fountain_stroke_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using Geometry = FountainStrokeGeometry;

std::shared_ptr<StrokePointList> wave(int count, double pressure = 0.8) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < count; ++i) points.push_back({i * 0.3, 5 * std::sin(i * 0.05), pressure});
  return StrokePointList::make(std::move(points));
}

// Cached outlines outlive a test, so each stroke gets a key of its own; otherwise one test could
// be answered with another's outline.
QString uniqueKey(const char* name) {
  static int counter = 0;
  return QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(++counter);
}

TEST(FountainStrokeGeometry, OnePointGivesOneTipSizedByItsRadius) {
  const struct {
    double width;
    std::size_t vertices;
  } rows[] = {{0.05, 4}, {0.1, 8}, {0.5, 16}, {1.0, 32}};
  for (const auto& row : rows) {
    const auto points = StrokePointList::make({{10, 10, 1}});
    Geometry::build(uniqueKey("dot"), *points, 0.3, row.width, 1.0);
    const auto polygons = Geometry::lastPolygons();
    ASSERT_EQ(polygons->polygons.size(), 1u);
    EXPECT_EQ(polygons->polygons[0]->size(), row.vertices) << row.width;
    // The tip is centred on the point in the working space.
    const double radius = row.width * 6.299212598425197 / 2;
    // The first vertex is the rightmost one, a radius away from the centre.
    EXPECT_NEAR(polygons->polygons[0]->front().x, 10 * 6.299212598425197 + radius, 1e-6);
  }
}

// Width of the whole outline along x. A list without vertices gives minus infinity, so check the
// polygon count first.
double extentX(const FountainPolygonList& list) {
  double low = INFINITY, high = -INFINITY;
  for (const auto& polygon : list.polygons) {
    for (const FountainPoint& p : *polygon) {
      low = std::min(low, p.x);
      high = std::max(high, p.x);
    }
  }
  return high - low;
}

TEST(FountainStrokeGeometry, TwoPointsMakeOneSegmentOrADotWithoutTail) {
  // The flushed end lies where the four newest taps put it: 98.5507% of the way.
  const auto points = StrokePointList::make({{0, 0, 1}, {4, 0, 1}});
  const double diameter = 0.5 * 6.299212598425197;
  Geometry::build(uniqueKey("pair"), *points, 0.3, 0.5, 1.0);
  const auto segment = Geometry::lastPolygons();
  ASSERT_EQ(segment->polygons.size(), 1u);
  EXPECT_EQ(segment->tentativeCount, 1u);
  // The segment spans the distance between the two tips' centres, plus half a tip at either end:
  // about 24.83 + 3.15.
  EXPECT_NEAR(extentX(*segment), 4 * 0.985507 * 6.299212598425197 + diameter, 1e-3);

  // With so little calmness the flush adds no step, so only the first point's dot is left.
  Geometry::build(uniqueKey("pair-calm"), *points, 0.05, 0.5, 1.0);
  ASSERT_EQ(Geometry::lastPolygons()->polygons.size(), 1u);
  EXPECT_NEAR(extentX(*Geometry::lastPolygons()), diameter, 1e-6);
}

TEST(FountainStrokeGeometry, ZeroPressureHasNoArea) {
  const auto points = wave(30, 0.0);
  Geometry::build(uniqueKey("flat"), *points, 0.3, 1.0, 1.0);
  // Fewer than three vertices enclose nothing, so such polygons fill no pixels.
  for (const auto& polygon : Geometry::lastPolygons()->polygons) EXPECT_LE(polygon->size(), 2u);
}

TEST(FountainStrokeGeometry, RepeatedInputReturnsTheSameListObject) {
  const auto points = wave(40);
  const QString key = uniqueKey("repeat");
  // Without a completed copy, the second build has to be answered from the live cache, with the
  // very same list object.
  Geometry::build(key, *points, 0.3, 1.0, 1.0, {.cacheCompleted = false});
  const auto first = Geometry::lastPolygons();
  Geometry::build(key, *points, 0.3, 1.0, 1.0, {.cacheCompleted = false});
  EXPECT_EQ(Geometry::lastPolygons(), first);

  // A finished stroke is answered from its completed copy from then on.
  const QString finished = uniqueKey("finished");
  Geometry::build(finished, *points, 0.3, 1.0, 1.0);
  const auto built = Geometry::lastPolygons();
  Geometry::build(finished, *points, 0.3, 1.0, 1.0);
  const auto completed = Geometry::lastPolygons();
  Geometry::build(finished, *points, 0.3, 1.0, 1.0);
  EXPECT_EQ(Geometry::lastPolygons(), completed);
  // Compares polygon pointers: the completed copy is another list that shares the polygons, with
  // the tail no longer counted as tentative.
  EXPECT_EQ(completed->polygons, built->polygons);
  EXPECT_EQ(completed->tentativeCount, 0u);
}

TEST(FountainStrokeGeometry, GrowingIncrementallyGivesTheOutlineOfOneBuild) {
  const auto full = wave(120);
  const auto growing = StrokePointList::make();
  const QString key = uniqueKey("live");
  for (std::size_t i = 0; i < full->size(); ++i) {
    // The same list object grows under one key, so each build can go on from the one before.
    growing->append((*full)[i]);
    Geometry::build(key, *growing, 0.3, 1.0, 1.0, {.preview = true});
    // An unchanged repaint keeps the whole outline, tail included.
    const auto frame = Geometry::lastPolygons();
    // Saved before the second build, so the check also holds if both builds answer with one list
    // object.
    const auto size = frame->polygons.size();
    Geometry::build(key, *growing, 0.3, 1.0, 1.0, {.preview = true});
    EXPECT_EQ(Geometry::lastPolygons()->polygons.size(), size);
  }
  Geometry::build(key, *growing, 0.3, 1.0, 1.0);
  const auto incremental = Geometry::lastPolygons();
  Geometry::build(uniqueKey("once"), *full, 0.3, 1.0, 1.0);
  const auto once = Geometry::lastPolygons();
  ASSERT_EQ(incremental->polygons.size(), once->polygons.size());
  for (std::size_t i = 0; i < once->polygons.size(); ++i) {
    // Compared exactly, without tolerance: a stroke must not shift when it is built again in one
    // go.
    ASSERT_EQ(*incremental->polygons[i], *once->polygons[i]) << i;
  }
}

TEST(FountainStrokeGeometry, PredictedPointsAddOneHullAndAreNotCompleted) {
  const auto points = wave(30);
  const QString key = uniqueKey("predicted");
  Geometry::build(key, *points, 0.3, 1.0, 1.0, {.realPointCount = 30});
  const std::size_t real = Geometry::lastPolygons()->polygons.size();
  // The last 3 of the 30 points are predictions.
  Geometry::build(uniqueKey("predicted"), *points, 0.3, 1.0, 1.0, {.realPointCount = 27});
  const auto predicted = Geometry::lastPolygons();
  EXPECT_GT(predicted->tentativeCount, 0u);
  EXPECT_LT(predicted->polygons.size(), real + 1);
  // Not completed: the same build answers the cache's own list again.
  const QString again = uniqueKey("predicted");
  Geometry::build(again, *points, 0.3, 1.0, 1.0, {.realPointCount = 27});
  const auto first = Geometry::lastPolygons();
  Geometry::build(again, *points, 0.3, 1.0, 1.0, {.realPointCount = 27});
  EXPECT_EQ(Geometry::lastPolygons(), first);

  // With no real points the build leaves lastPolygons alone, so a caller reading it gets the
  // previous stroke's outline.
  Geometry::build(uniqueKey("none"), *points, 0.3, 1.0, 1.0, {.realPointCount = 0});
  EXPECT_EQ(Geometry::lastPolygons(), first);
}

TEST(FountainStrokeGeometry, TheOldestOf1025CompletedStrokesIsDropped) {
  const auto dot = [] { return StrokePointList::make({{1, 1, 1}}); };
  // Builds twice because the first build answers with the live list and only the second with the
  // completed copy, whose address tells later whether it was kept.
  auto completedCopyOf = [](const QString& key, const StrokePointList& points) {
    Geometry::build(key, points, 0.3, 1.0, 1.0);
    Geometry::build(key, points, 0.3, 1.0, 1.0);
    return Geometry::lastPolygons();
  };
  // With 1023 others the stroke is one of 1024 and stays; one more pushes it out, and building it
  // again gives a new object. Strokes completed by earlier tests are older and go first.
  for (int others : {1023, 1024}) {
    const auto points = dot();
    const QString key = uniqueKey("oldest");
    const auto copy = completedCopyOf(key, *points);
    // Keeps the filler lists alive, so no two strokes of a round share an address.
    std::vector<std::shared_ptr<StrokePointList>> keep;
    for (int i = 0; i < others; ++i) {
      keep.push_back(dot());
      Geometry::build(uniqueKey("filler"), *keep.back(), 0.3, 1.0, 1.0);
    }
    Geometry::build(key, *points, 0.3, 1.0, 1.0);
    EXPECT_EQ(Geometry::lastPolygons() == copy, others == 1023) << others;
  }
}

TEST(FountainStrokeGeometry, NonFinitePointsRaiseTheTipError) {
  const auto points = StrokePointList::make({{0, 0, 1}, {std::numeric_limits<double>::quiet_NaN(), 0, 1}, {2, 0, 1}});
  try {
    Geometry::build(uniqueKey("nan"), *points, 0.3, 1.0, 1.0);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    // The message is compared as UTF-8 up to the bracket; changing its wording breaks this check.
    EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("新钢笔滤波产生无效笔尖：[")));
  }
}

TEST(FountainStrokeGeometry, ExportIsInTheStrokesOwnUnits) {
  EXPECT_TRUE(Geometry::exportPolygons(QStringLiteral("e"), *StrokePointList::make(), 0.3, 1, 1).empty());
  const auto points = wave(20);
  const double scale = 2.834645669291339;
  const auto exported = Geometry::exportPolygons(uniqueKey("export"), *points, 0.3, 2.0, scale);
  const auto working = Geometry::lastPolygons();
  ASSERT_EQ(exported.size(), working->polygons.size());
  // Export undoes the working scale: 2.834645669291339 * 25.4 / 160 is 0.45, so a working x of 100
  // comes out as 45.
  EXPECT_DOUBLE_EQ(exported[3][1].x(), (*working->polygons[3])[1].x * scale * 25.4 / 160);
}

TEST(FountainStrokeGeometry, InterpolateRunsFromTheSecondToTheThirdControl) {
  const FountainSample p0{0, 0, 1, 0, 1, 0}, p1{1, 2, 1, 0, 1, 0}, p2{3, 1, 2, 0, 1, 0}, p3{4, 4, 1, 0, 1, 0};
  // The outer controls p0 and p3 only bend the curve; at both ends the result equals the control
  // exactly.
  EXPECT_EQ(Geometry::interpolate(p0, p1, p2, p3, 0), p1);
  EXPECT_EQ(Geometry::interpolate(p0, p1, p2, p3, 1), p2);
}

TEST(FountainStrokeGeometry, KeysWriteNumbersAsShortestDoubles) {
  EXPECT_EQ(Geometry::geometryKey(QStringLiteral("s:5"), 1, 2.834645669291339, 0.3),
            QStringLiteral("s:5:1.0:2.834645669291339:0.3"));
  EXPECT_EQ(Geometry::verticesKey(QStringLiteral("k"), true), QStringLiteral("k:true"));
}

// Keys asked for one after another, as a page asks for those of its
// strokes: each has its own numbers, however little they differ from the
// numbers before.
TEST(FountainStrokeGeometry, EachKeyWritesItsOwnNumbers) {
  struct Case {
    const char* stroke;
    double width, scale, calmness;
    const char* key;
  };
  // The order of the rows matters. Neighbours mostly differ in one part, down to the last bit of
  // calmness or the sign of a zero. Reusing text for numbers that compare equal with == would
  // write -0.0 as 0.0.
  const Case cases[] = {
      {"a", 0.5, 1, 0.3, "a:0.5:1.0:0.3"},
      {"b", 0.5, 1, 0.3, "b:0.5:1.0:0.3"},
      {"b", 0.5, 1, 0.30000000000000004, "b:0.5:1.0:0.30000000000000004"},
      {"b", 0.0, 1, 0.3, "b:0.0:1.0:0.3"},
      {"b", -0.0, 1, 0.3, "b:-0.0:1.0:0.3"},
      {"b", -0.0, 2, 0.3, "b:-0.0:2.0:0.3"},
      {"c", 0.5, 1, 0.3, "c:0.5:1.0:0.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Geometry::geometryKey(QString::fromLatin1(c.stroke), c.width, c.scale, c.calmness),
              QString::fromLatin1(c.key));
  }
}

}  // namespace
