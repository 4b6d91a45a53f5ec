#include "folira/drawpath/stroke_point_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void expectSameExtent(const StrokePointList& grown, const StrokePointList& whole) {
  EXPECT_EQ(grown.extent().box, whole.extent().box);
  EXPECT_EQ(grown.extent().peakPressure, whole.extent().peakPressure);
}

// A list grown point by point, as a live stroke is, and cut back, as its
// predicted point is, spans what a list made whole of the same points spans.
TEST(StrokePointList, GrownListsSpanWhatWholeListsSpan) {
  const std::vector<std::vector<StrokePoint>> cases{
      {{3.5, -2, 0.2}},
      {{0.1, 0.2, 0.5}, {-7.3, 4.4, 0.9}, {2.25, -9.75, 0.3}},
      {{1e6, 1e6 + 0.1, 1.5}, {1e6 + 0.3, 1e6 - 0.7, 2.5}, {1e6 - 0.9, 1e6, 0.1}},
  };
  for (const auto& points : cases) {
    SCOPED_TRACE(points.size());
    const auto grown = StrokePointList::make();
    for (const StrokePoint& point : points) grown->append(point);
    expectSameExtent(*grown, *StrokePointList::make(points));
    grown->append({50, 50, 4});
    grown->removeLast();
    expectSameExtent(*grown, *StrokePointList::make(points));
  }
}

// Pressure under 1 never shrinks the ink; an emptied list forgets its old box.
TEST(StrokePointList, EmptiedListsStartAfreshAndPressureIsAtLeastOne) {
  const auto list = StrokePointList::make({{0, 0, 0.1}, {1, 1, 0.4}});
  EXPECT_EQ(list->extent().peakPressure, 1);
  list->removeLast();
  list->removeLast();
  list->append({5, 6, 0.2});
  EXPECT_EQ(list->extent().box, QRectF(5, 6, 0, 0));
  EXPECT_EQ(list->extent().peakPressure, 1);
}

}  // namespace
