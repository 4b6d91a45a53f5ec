/*
 * Checks how a stored stroke is turned into the values needed to draw it. Page strokes are drawn
 * in points, so their width in millimetres is converted, while canvas strokes stay in millimetres
 * with a scale of 1. In both, the stroke's opacity becomes the colour's alpha, and canvas colours
 * can also be inverted for night mode.
 */
#include "utils/draw_path_info_of.h"

#include "utils/canvas_night_mode.h"

#include <gtest/gtest.h>

namespace {

// Colour and opacity are stored apart: the colour is opaque, and the opacity of 128 has to find
// its way into the alpha.
DrawPath stroke(EPositionType space, EBrushType brush) {
  return DrawPath({.id = "p",
                   .studySetId = "s",
                   .filePathName = "a.pdf",
                   .layerId = "l",
                   .pageNumber = 1,
                   .brushType = brush,
                   .pathType = EPathType::path,
                   .color = 0xFF336699,
                   .baseStrokeWidth = 0.5,
                   .opacity = 128,
                   .points = StrokePointList::make({{0, 0, 0.5}, {3, 4, 0.7}}),
                   .positionType = space,
                   .offsetXOfPage = 10,
                   .offsetYOfPage = 20,
                   .width = 3,
                   .height = 4,
                   .strokeAlgorithmVersion = 1,
                   .traceCalmness = 0.45,
                   .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(2000)});
}

TEST(DrawPathInfoOf, PageStrokesDrawInPointsWithTheirOpacityAsAlpha) {
  const DrawPath pen = stroke(EPositionType::pdfPage, EBrushType::pen);
  const DrawPathInfo info = drawPathInfoOf(pen, {.originShift = QPointF(1, 2)});
  EXPECT_EQ(info.id(), "p");
  EXPECT_EQ(info.strokeAlgorithmVersion(), 1);
  EXPECT_EQ(info.traceCalmness(), 0.45);
  // Opacity 128 is 0x80, which takes the place of the stored alpha 0xFF.
  EXPECT_EQ(info.color(), QColor::fromRgba(0x80336699));
  EXPECT_EQ(info.points(), pen.pointList());
  // The origin shift is added to the stroke's offset: 10 + 1 and 20 + 2.
  EXPECT_EQ(info.offset(), QPointF(11, 22));
  EXPECT_DOUBLE_EQ(info.width(), 0.5 * 72 / 25.4);
  // This is 72 / 25.4, the points in a millimetre; the width above uses the same factor, giving
  // about 1.417 for 0.5.
  EXPECT_EQ(info.scale(), 2.834645669291339);
  // The version is the last update time in milliseconds, so a later update gives a different
  // version.
  EXPECT_EQ(info.version(), 2000);
  EXPECT_FALSE(info.isMarker());
  EXPECT_FALSE(info.isLive());
  EXPECT_FALSE(info.realPointCount());
}

TEST(DrawPathInfoOf, CanvasStrokesDrawInMillimetresAndInvertForNightMode) {
  const DrawPath marker = stroke(EPositionType::canvas, EBrushType::marker);
  const DrawPathInfo info = drawPathInfoOf(marker, {.invertCanvasColors = true});
  EXPECT_EQ(info.width(), 0.5);
  EXPECT_EQ(info.scale(), 1.0);
  EXPECT_TRUE(info.isMarker());
  EXPECT_EQ(info.offset(), QPointF(10, 20));
  EXPECT_EQ(info.color(), CanvasNightMode::invertCanvasColor(QColor::fromRgba(0x80336699), true));
  // Without this line the check above would also pass if the inversion returned the colour
  // unchanged.
  EXPECT_NE(info.color(), QColor::fromRgba(0x80336699));
}

}  // namespace
