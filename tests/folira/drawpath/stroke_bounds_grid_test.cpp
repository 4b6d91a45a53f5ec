/*
 * Checks a spatial index of stroke bounds against a plain scan over all strokes. near() may return
 * strokes that do not meet the rectangle but must not miss one that does, so most checks ask for a
 * sorted superset, and separate ones limit the extras and rule out repeats. Strokes are added
 * under rising indices, which are also their paint order.
 */
#include "folira/drawpath/stroke_bounds_grid.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Whatever the grid keeps, near() holds every stroke whose bounds meet the
// rectangle, in paint order.
std::vector<std::size_t> meeting(const std::vector<QRectF>& bounds, const QRectF& rect) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    if (bounds[i].intersects(rect)) found.push_back(i);
  }
  return found;
}

bool holdsAll(const std::vector<std::size_t>& near, const std::vector<std::size_t>& wanted) {
  // std::includes needs sorted ranges, so the order is tested first; wanted is already ascending
  // because meeting() scans by index.
  return std::is_sorted(near.begin(), near.end()) &&
         std::includes(near.begin(), near.end(), wanted.begin(), wanted.end());
}

TEST(StrokeBoundsGrid, FindsEveryStrokeMeetingARectangleInsideAndOutsideItsArea) {
  const QRectF area(0, 0, 210, 297);
  // Stroke 2 lies wholly outside the area, stroke 3 crosses its corner and stroke 4 covers it all.
  const std::vector<QRectF> bounds{{10, 10, 5, 5},   {100, 150, 80, 3}, {-40, -40, 20, 20},
                                   {205, 290, 30, 30}, {0, 0, 210, 297},  {12, 12, 1, 1}};
  StrokeBoundsGrid grid(area);
  for (std::size_t i = 0; i < bounds.size(); ++i) grid.add(i, bounds[i]);
  for (const QRectF& rect : {QRectF(11, 11, 2, 2), QRectF(150, 151, 1, 1), QRectF(-30, -30, 2, 2),
                             QRectF(220, 300, 5, 5), QRectF(60, 60, 1, 1), QRectF(-100, -100, 500, 500)}) {
    EXPECT_TRUE(holdsAll(grid.near(rect), meeting(bounds, rect))) << rect.x() << "," << rect.y();
  }
  // Only stroke 4 meets this rectangle; the limit leaves room for one extra, so returning all six
  // would fail.
  EXPECT_TRUE(grid.near(QRectF(60, 60, 1, 1)).size() <= 2);
}

// A small rectangle looks at few strokes and a large one at most of them:
// either way each stroke comes once, in paint order.
TEST(StrokeBoundsGrid, SmallAndLargeRectanglesHoldEachStrokeOnce) {
  const QRectF area(0, 0, 210, 297);
  std::vector<QRectF> bounds;
  for (int i = 0; i < 2000; ++i) bounds.emplace_back(i % 40 * 5.1, i / 40 * 5.7, 9 + i % 7, 6 + i % 5);
  StrokeBoundsGrid grid(area);
  for (std::size_t i = 0; i < bounds.size(); ++i) grid.add(i, bounds[i]);
  for (const QRectF& rect : {QRectF(50, 50, 3, 3), QRectF(100, 10, 20, 1), QRectF(-10, -10, 230, 320),
                             QRectF(0, 0, 150, 200)}) {
    const std::vector<std::size_t> near = grid.near(rect);
    EXPECT_TRUE(holdsAll(near, meeting(bounds, rect))) << rect.width();
    // In a sorted list equal indices are neighbours, so this finds any repeat.
    EXPECT_EQ(std::adjacent_find(near.begin(), near.end()), near.end()) << rect.width();
  }
}

TEST(StrokeBoundsGrid, TruncatingDropsTheTailAndLetsItBeAddedAgain) {
  StrokeBoundsGrid grid(QRectF(0, 0, 100, 100));
  grid.add(0, QRectF(10, 10, 5, 5));
  grid.add(1, QRectF(12, 12, 5, 5));
  grid.add(2, QRectF(14, 14, 5, 5));
  grid.truncate(1);
  EXPECT_EQ(grid.near(QRectF(0, 0, 100, 100)), std::vector<std::size_t>{0});
  grid.add(1, QRectF(80, 80, 5, 5));
  // Stroke 1 now spans 80 to 85, so neither its new bounds nor an entry left over from 12 to 17
  // may turn up here.
  EXPECT_EQ(grid.near(QRectF(11, 11, 1, 1)), std::vector<std::size_t>{0});
  EXPECT_EQ(grid.near(QRectF(81, 81, 1, 1)), std::vector<std::size_t>{1});
}

}  // namespace
