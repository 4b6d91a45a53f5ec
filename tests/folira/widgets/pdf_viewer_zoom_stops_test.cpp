/*
 * Checks the table of zoom stops and the search for the next stop in it, both plain functions that
 * need no viewer. Stops grow by a factor of 1.2, and the cover zoom and the largest zoom are put
 * in exactly, whatever the steps would give.
 */
#include "folira/widgets/pdf_viewer_zoom_stops.h"

#include <gtest/gtest.h>

namespace {

using PdfViewerZoomStops::calcZoomStopTable;
using PdfViewerZoomStops::findNextZoomStop;

TEST(PdfViewerZoomStopsTest, StopsRunFromTheAlternativeFitViaTheCoverZoomToTheLargestZoom) {
  const std::vector<double> stops = calcZoomStopTable(0.5, 0.3, 6, 0.1);
  ASSERT_GE(stops.size(), 6u);
  EXPECT_DOUBLE_EQ(stops[0], 0.3);
  // 0.3 x 1.2 = 0.36 and x 1.2 = 0.432; the next step, 0.5184, would pass the cover zoom, so 0.5
  // takes its place and the steps go on from there to 0.6 and 0.72.
  EXPECT_DOUBLE_EQ(stops[1], 0.36);
  EXPECT_DOUBLE_EQ(stops[2], 0.432);
  EXPECT_DOUBLE_EQ(stops[3], 0.5);
  EXPECT_DOUBLE_EQ(stops[4], 0.6);
  EXPECT_DOUBLE_EQ(stops[5], 0.72);
  EXPECT_DOUBLE_EQ(stops.back(), 6);
  EXPECT_LT(stops[stops.size() - 2], 6);
  EXPECT_TRUE(std::is_sorted(stops.begin(), stops.end()));
}

TEST(PdfViewerZoomStopsTest, WithoutAnAlternativeFitTheStopsBeginAtTheCoverZoom) {
  const std::vector<double> stops = calcZoomStopTable(0.5, std::nullopt, 6, 0.1);
  EXPECT_DOUBLE_EQ(stops.front(), 0.5);
  EXPECT_DOUBLE_EQ(stops[1], 0.6);
  // An alternative fit within 0.01 of the cover zoom counts as none.
  EXPECT_EQ(calcZoomStopTable(0.5, 0.505, 6, 0.1), stops);
}

TEST(PdfViewerZoomStopsTest, TinyOrMissingStartZoomsGiveSaneTables) {
  // A cover zoom this close to zero yields the single stop 1.0; with no cover zoom the table
  // starts at the last argument, 0.1.
  EXPECT_EQ(calcZoomStopTable(0.001, std::nullopt, 6, 0.1), std::vector<double>{1.0});
  const std::vector<double> withoutCover = calcZoomStopTable(std::nullopt, std::nullopt, 6, 0.1);
  EXPECT_DOUBLE_EQ(withoutCover.front(), 0.1);
  EXPECT_DOUBLE_EQ(withoutCover.back(), 6);
}

TEST(PdfViewerZoomStopsTest, NextStopSkipsStopsCloserThanOneHundredth) {
  const std::vector<double> stops{0.5, 1.0, 1.2, 6};
  struct Case {
    bool up;
    double zoom;
    double expected;
  };
  // From 0.995 upwards, 1.0 is just 0.005 away and is skipped for 1.2; from 1.005 downwards it is
  // skipped for 0.5. At or beyond either end the result is the end stop, so 9 gives 6 and 0.1
  // gives 0.5.
  for (const Case& c : {Case{true, 0.995, 1.2}, Case{true, 0.5, 1.0}, Case{true, 6, 6}, Case{true, 9, 6},
                        Case{false, 1.005, 0.5}, Case{false, 1.2, 1.0}, Case{false, 0.5, 0.5}, Case{false, 0.1, 0.5}}) {
    EXPECT_DOUBLE_EQ(findNextZoomStop(stops, c.up, c.zoom), c.expected) << c.up << " from " << c.zoom;
  }
}

}  // namespace
