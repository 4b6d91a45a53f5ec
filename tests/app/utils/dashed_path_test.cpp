/*
 * Checks how a path is cut into dashes of a given length and gap, measured along the path. Results
 * are read back either as raw path elements or as one polygon per dash.
 */
#include "utils/dashed_path.h"

#include <gtest/gtest.h>

namespace {

// Lists the type beside the point, because a gap shows only as a move between two lines.
std::vector<std::pair<QPointF, QPainterPath::ElementType>> elements(const QPainterPath& path) {
  std::vector<std::pair<QPointF, QPainterPath::ElementType>> out;
  for (int i = 0; i < path.elementCount(); ++i) out.emplace_back(path.elementAt(i), path.elementAt(i).type);
  return out;
}

TEST(DashedPath, ALineOfTwentyGivesTwoDashes) {
  QPainterPath line(QPointF(0, 0));
  line.lineTo(20, 0);
  // Dash 8 and gap 6 repeat every 14 units, so the second dash would run from 14 to 22 and is cut
  // at the line's end, 20.
  const auto dashed = elements(createDashedPath(line, 8, 6));
  ASSERT_EQ(dashed.size(), 4u);
  EXPECT_EQ(dashed[0], std::pair(QPointF(0, 0), QPainterPath::MoveToElement));
  EXPECT_EQ(dashed[1], std::pair(QPointF(8, 0), QPainterPath::LineToElement));
  EXPECT_EQ(dashed[2], std::pair(QPointF(14, 0), QPainterPath::MoveToElement));
  EXPECT_EQ(dashed[3], std::pair(QPointF(20, 0), QPainterPath::LineToElement));
}

TEST(DashedPath, DashesTurnCornersAndFollowEveryContour) {
  QPainterPath path;
  path.addRect(0, 0, 10, 10);  // a closed contour of 40
  path.moveTo(100, 0);
  path.lineTo(100, 5);
  const QPainterPath dashed = createDashedPath(path, 15, 5);
  // Dashes 0-15 (round the first corner), 20-35 and 0-5 of the open line.
  const auto polygons = dashed.toSubpathPolygons();
  // A dash that turns a corner stays one subpath with the corner as a point: 15 units along the
  // rectangle is (10, 5), reached through (10, 0). The open line is shorter than a dash and gives
  // a single piece of 5.
  ASSERT_EQ(polygons.size(), 3);
  EXPECT_EQ(polygons[0], QPolygonF({{0, 0}, {10, 0}, {10, 5}}));
  EXPECT_EQ(polygons[1], QPolygonF({{10, 10}, {0, 10}, {0, 5}}));
  EXPECT_EQ(polygons[2], QPolygonF(QList<QPointF>{{100, 0}, {100, 5}}));
}

TEST(DashedPath, NoDashLengthGivesThePathItself) {
  QPainterPath line(QPointF(0, 0));
  line.lineTo(5, 5);
  // A pattern without a dash length cannot be laid out, so the path comes back unchanged.
  EXPECT_EQ(createDashedPath(line, 0, 3), line);
}

}  // namespace
