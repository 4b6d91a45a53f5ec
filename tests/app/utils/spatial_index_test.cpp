/*
 * Puts labelled rectangles into a SpatialIndex and checks which labels a query rectangle brings
 * back, and in what order. The index files boxes under grid cells, so the cases aim at what a grid
 * can get wrong: boxes over several cells, negative cells, shared edges, and boxes or queries too
 * large to walk cell by cell. Later cases mix upsert, remove and clear with repeated queries,
 * since an answer given once must not outlive a change.
 */
#include "utils/spatial_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Ids = std::vector<QString>;

// Takes corners, not a size, so a right edge left of the left one gives a rectangle of negative
// width, which the reversed cases need.
QRectF edges(double left, double top, double right, double bottom) {
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

TEST(SpatialIndex, RefusesCellSizesThatAreNotPositiveAndFinite) {
  // NaN fails every ordered comparison, so a check for size <= 0 would let it pass, and infinity
  // passes a check for positive.
  for (double size : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    try {
      SpatialIndex<QString> index(size);
      ADD_FAILURE() << size;
    } catch (const std::invalid_argument& error) {
      EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("网格尺寸必须为正有限数")));
    }
  }
}

TEST(SpatialIndex, RefusesNonFiniteBoundsAndStaysUnchanged) {
  SpatialIndex<QString> index;
  index.upsert("a", edges(0, 0, 10, 10), "a");
  try {
    index.upsert("a", edges(std::nan(""), 0, 10, 10), "moved");
    ADD_FAILURE();
  } catch (const std::invalid_argument& error) {
    EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("包围盒必须为有限数")));
  }
  // The refused upsert must leave both the old box and the old value: the answer is a, neither
  // moved nor nothing.
  EXPECT_EQ(index.query(edges(5, 5, 6, 6)), Ids{"a"});
  // A query with a NaN edge finds nothing and does not throw, unlike an upsert.
  EXPECT_TRUE(index.query(edges(std::nan(""), 0, 1, 1)).empty());
}

TEST(SpatialIndex, FindsNormalisedRectanglesPointsAndSharedEdges) {
  SpatialIndex<QString> index(16);
  index.upsert("reversed", edges(40, 40, 20, 20), "reversed");
  // A box without width or height, for which QRectF::intersects answers false; finding it takes a
  // comparison that counts the edges in.
  index.upsert("point", edges(100, 100, 100, 100), "point");
  EXPECT_EQ(index.query(edges(30, 30, 31, 31)), Ids{"reversed"});
  EXPECT_EQ(index.query(edges(40, 40, 50, 50)), Ids{"reversed"});  // touching edge
  EXPECT_EQ(index.query(edges(100, 90, 120, 110)), Ids{"point"});   // edge through the point
  EXPECT_EQ(index.query(edges(90, 90, 110, 110)), Ids{"point"});
  // Over all four cells of the rectangle: it is answered once.
  EXPECT_EQ(index.query(edges(0, 0, 64, 64)), Ids{"reversed"});
  EXPECT_TRUE(index.query(edges(100.01, 100.01, 120, 120)).empty());
  EXPECT_TRUE(index.query(edges(-64, -64, -20, -20)).empty());
}

// Queries reaching into a wide rectangle from every side, across negative
// cells too, answer it once beside a small one.
TEST(SpatialIndex, PartlyCoveredWideRectanglesAreAnsweredOnce) {
  SpatialIndex<QString> index(16);
  index.upsert("wide", edges(-40, -40, 60, 30), "wide");
  index.upsert("small", edges(1, 1, 2, 2), "small");
  const std::vector<QRectF> queries{edges(-100, -100, -30, -30), edges(50, 20, 200, 200), edges(-10, -100, 5, 100),
                                    edges(-100, 0, 100, 5), edges(0, 0, 3, 3), edges(-39, -39, 59, 29)};
  for (const QRectF& query : queries) {
    SCOPED_TRACE(query.left());
    const Ids found = index.query(query);
    EXPECT_EQ(std::count(found.begin(), found.end(), "wide"), 1);
    // The small box covers 1 to 2 both ways, and each of these queries either holds it whole or
    // misses it, so testing its centre is enough.
    EXPECT_EQ(std::count(found.begin(), found.end(), "small"), query.contains(QPointF(1.5, 1.5)) ? 1 : 0);
  }
}

TEST(SpatialIndex, AnswersInFirstInsertionOrder) {
  SpatialIndex<QString> index;
  for (const char* id : {"a", "b", "c"}) index.upsert(id, edges(0, 0, 10, 10), id);
  const QRectF all = edges(-1, -1, 300, 300);
  EXPECT_EQ(index.query(all), (Ids{"a", "b", "c"}));
  // An upsert of a known id replaces box and value but keeps its place. Removing an id and
  // inserting it again, as with b below, sends it to the end.
  index.upsert("a", edges(200, 200, 210, 210), "a moved");
  EXPECT_EQ(index.query(all), (Ids{"a moved", "b", "c"}));
  EXPECT_EQ(index.query(edges(0, 0, 1, 1)), (Ids{"b", "c"}));
  index.remove("b");
  index.upsert("b", edges(0, 0, 10, 10), "b");
  EXPECT_EQ(index.query(all), (Ids{"a moved", "c", "b"}));
  index.remove("missing");
  index.clear();
  EXPECT_TRUE(index.query(all).empty());
  // Inserted against the alphabet, so an answer sorted by id would show.
  index.upsert("z", edges(0, 0, 1, 1), "z");
  index.upsert("y", edges(0, 0, 1, 1), "y");
  EXPECT_EQ(index.query(all), (Ids{"z", "y"}));
}

TEST(SpatialIndex, HugeRectanglesAndQueriesLeaveTheGrid) {
  SpatialIndex<QString> index(128);
  index.upsert("huge", edges(0, 0, 8192, 8192), "huge");  // 65 x 65 cells
  index.upsert("small", edges(5000, 5000, 5001, 5001), "small");
  // 1e300 / 128 fits no integer type, so this box cannot be given a cell number by a plain cast.
  index.upsert("far", edges(1e300, 1e300, 1e300, 1e300), "far");
  EXPECT_EQ(index.query(edges(4000, 4000, 4001, 4001)), Ids{"huge"});
  // Two million units at 128 a cell are 15625 cells a side, some 244 million in all, too many to
  // visit one by one.
  EXPECT_EQ(index.query(edges(-1e6, -1e6, 1e6, 1e6)), (Ids{"huge", "small"}));
  EXPECT_EQ(index.query(edges(1e300, 1e300, 1e300, 1e300)), Ids{"far"});
  index.remove("huge");
  EXPECT_EQ(index.query(edges(-1e6, -1e6, 1e6, 1e6)), Ids{"small"});
}

TEST(SpatialIndex, CachedAnswersFollowLaterChanges) {
  SpatialIndex<QString> index;
  const QRectF q = edges(0, 0, 50, 50);
  index.upsert("a", edges(0, 0, 10, 10), "a");
  EXPECT_EQ(index.query(q), Ids{"a"});
  EXPECT_EQ(index.query(edges(50, 50, 0, 0)), Ids{"a"});
  // Falls inside q, which has been answered before, so the earlier answer may not be given again.
  index.upsert("b", edges(20, 20, 30, 30), "b");
  EXPECT_EQ(index.query(q), (Ids{"a", "b"}));
  index.remove("a");
  EXPECT_EQ(index.query(q), Ids{"b"});
  // All 2100 boxes lie inside q; with b they make 2101, a having been removed above.
  for (int i = 0; i < 2100; ++i) index.upsert(QString::number(i), edges(1, 1, 2, 2), QString::number(i));
  EXPECT_EQ(index.query(q).size(), 2101u);
  index.remove("0");
  EXPECT_EQ(index.query(q).size(), 2100u);
}

}  // namespace
