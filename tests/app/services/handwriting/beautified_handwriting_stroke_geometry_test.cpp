/*
 * Checks how pen strokes are measured, ordered and grouped into lines and characters before
 * recognition. Bounds come from a stroke's points, or from its stored box if it has none; the
 * sorting and line splitting build on such bounds. Most tests use boxes with chosen gaps, so the
 * limits can be read from the coordinates. The sorting tests also cover input that has no
 * consistent order, where no stroke may be lost or doubled.
 */
#include "services/handwriting/beautified_handwriting_stroke_geometry.h"

#include "app/services/handwriting/handwriting_strokes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Geometry = BeautifiedHandwritingStrokeGeometry;

std::vector<QStringList> lineIds(const std::vector<DrawPathList>& lines) {
  std::vector<QStringList> ids;
  for (const auto& line : lines) ids.push_back(idsOf(line));
  return ids;
}

// A vertical mark w wide and h high whose top left is (x, y).
std::shared_ptr<DrawPath> box(const QString& id, double x, double y, double w, double h, qint64 at = 0) {
  // The pen runs along the diagonal, so the bounds of the points are exactly the w by h box.
  return lineStroke(id, x, y, x + w, y + h, at);
}

TEST(BeautifiedHandwritingStrokeGeometryTest, TwoRowsOfFiveStrokesGiveTwoLinesEachInWritingOrder) {
  DrawPathList strokes;
  for (int row = 0; row < 2; ++row) {
    // Strokes are added from right to left, so the expected ids show that a line keeps the given
    // order and is not sorted by x.
    for (int i = 4; i >= 0; --i) strokes.push_back(box(QString("r%1s%2").arg(row).arg(i), i * 30.0, row * 40.0, 20, 10));
  }
  EXPECT_EQ(lineIds(Geometry::_splitPathsIntoLines(strokes)),
            (std::vector<QStringList>{{"r0s4", "r0s3", "r0s2", "r0s1", "r0s0"}, {"r1s4", "r1s3", "r1s2", "r1s1", "r1s0"}}));
}

TEST(BeautifiedHandwritingStrokeGeometryTest, CompactGroupsMergeIntoOneCharacterOnlyWithinTheirLimits) {
  // Marks are 12 wide and 4 high. A gap of 18 - 4 = 14 merges two of them, a gap of 30 does not.
  // The third case shares only 2 of 12 in width, and the fourth has the same gap of 14 but too
  // many marks to be one character.
  const struct {
    const char* name;
    DrawPathList strokes;
    std::size_t lines;
  } cases[] = {
      {"two marks 14 apart", {box("a", 0, 0, 12, 4), box("b", 0, 18, 12, 4)}, 1},
      {"two marks 30 apart", {box("a", 0, 0, 12, 4), box("b", 0, 34, 12, 4)}, 2},
      {"barely overlapping marks", {box("a", 0, 0, 12, 4), box("b", 10, 18, 12, 4)}, 2},
      {"four marks", {box("a", 0, 0, 12, 4), box("b", 0, 18, 12, 4), box("c", 0, 36, 12, 4), box("d", 0, 54, 12, 4)}, 4},
      {"one stroke", {box("a", 0, 0, 12, 4)}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Geometry::_splitPathsIntoLines(c.strokes).size(), c.lines) << c.name;
}

// Each row spans 3 × 7 + 9 = 30, and the rows lie 30 apart. The five-stroke rows above have the
// same distance but are 140 wide, and stay two lines.
TEST(BeautifiedHandwritingStrokeGeometryTest, FourStrokesARowInRowsThirtyWideMergeIntoOneLine) {
  DrawPathList strokes;
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 4; ++i) strokes.push_back(box(QString("r%1s%2").arg(row).arg(i), i * 7.0, row * 40.0, 9, 10));
  }
  EXPECT_EQ(Geometry::_splitPathsIntoLines(strokes).size(), 1u);
}

TEST(BeautifiedHandwritingStrokeGeometryTest, ALateStrokeOfACharacterGoesWithItsCharacter) {
  // A stroke of height 10 and its dot 3 apart, the next character 8 further.
  const DrawPathList line{box("stem", 0, 0, 2, 10), box("next", 13, 0, 2, 10), box("dot", 5, 4, 0.5, 0.5)};
  // The dot was written last but moves up behind its stem, since the gap of 3 is small beside the
  // stroke height of 10.
  EXPECT_EQ(idsOf(Geometry::_sortLinePathsBySpatialCharacterClusters(line)), (QStringList{"stem", "dot", "next"}));
}

TEST(BeautifiedHandwritingStrokeGeometryTest, WritingOrderComesFirstThenRowsThenLeftThenId) {
  const DrawPathList strokes{box("late", 0, 0, 5, 5, 2), box("right", 50, 0, 5, 5, 1), box("high", 80, -40, 5, 5, 1),
                             box("left", 10, 0, 5, 5, 1), box("b", 30, 0, 5, 5, 1), box("a", 30, 0, 5, 5, 1)};
  // Time 2 puts late at the end although it is leftmost. Among the others high is a row above,
  // then x decides, and a and b at the same x fall back to their ids.
  EXPECT_EQ(idsOf(Geometry::_sortPathsForRecognition(strokes)), (QStringList{"high", "left", "a", "b", "right", "late"}));
}

TEST(BeautifiedHandwritingStrokeGeometryTest, TheSortStaysInsideTheListForCrossedRowsAndBrokenPoints) {
  // Strokes of one time whose row test contradicts itself, and one without
  // a usable point: every stroke comes back exactly once.
  DrawPathList strokes;
  for (int i = 0; i < 200; ++i) strokes.push_back(box(QString::number(i), (i * 37) % 101, (i * 13) % 17, 3 + i % 9, 2 + i % 11));
  strokes.push_back(handwritingStroke("nan", {{std::nan(""), 1, 1}}));
  // An inconsistent comparison is undefined behaviour for std::sort and may read past the list.
  // The resulting order cannot be foretold, so the sorted ids are compared instead.
  const DrawPathList sorted = Geometry::_sortPathsForRecognition(strokes);
  QStringList got = idsOf(sorted), want = idsOf(strokes);
  got.sort();
  want.sort();
  EXPECT_EQ(got, want);
}

TEST(BeautifiedHandwritingStrokeGeometryTest, AStrokeWithoutPointsTakesItsStoredBox) {
  auto stroke = handwritingStroke("empty", {});
  stroke->offsetXOfPage = 5;
  stroke->offsetYOfPage = 7;
  stroke->width = 0.2;
  stroke->height = 3;
  const auto bounds = Geometry::_resolvePathBounds(*stroke);
  // The width 0.2 is raised to 1, giving right = 5 + 1 = 6; the height 3 is kept, giving bottom =
  // 7 + 3 = 10.
  EXPECT_EQ((std::vector<double>{bounds.left, bounds.top, bounds.right, bounds.bottom}),
            (std::vector<double>{5, 7, 6, 10}));
}

// Plain < treats both zeros as equal and is false for NaN on either side, which would leave a sort
// without a valid order.
TEST(BeautifiedHandwritingStrokeGeometryTest, TheTotalOrderPutsNegativeZeroFirstAndNanLast) {
  EXPECT_EQ(Geometry::compareTotal(-0.0, 0.0), -1);
  EXPECT_EQ(Geometry::compareTotal(std::nan(""), 1e300), 1);
  EXPECT_EQ(Geometry::compareTotal(std::nan(""), std::nan("")), 0);
  EXPECT_EQ(Geometry::compareTotal(2, 1), 1);
}

}  // namespace
