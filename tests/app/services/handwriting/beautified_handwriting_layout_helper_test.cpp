/*
 * Checks the geometry that turns recognized text into glyphs placed over the strokes, and the way
 * back from glyphs to text. Glyph offsets are centres, so half the size is added or subtracted
 * wherever an edge is needed. The tests use round coordinates for the strokes and leave
 * font-dependent sizes out of exact comparisons. Gap, rotation and font fallback rules are tested
 * directly on the helper functions.
 */
#include "services/handwriting/beautified_handwriting_layout_helper.h"

#include "app/services/handwriting/handwriting_strokes.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

namespace Layout = BeautifiedHandwritingLayoutHelper;

BeautifiedHandwritingGlyph glyph(const QString& text, double x, double y, double size = 10) {
  return {.id = text, .groupId = "g", .studySetId = "s", .filePathName = "a.pdf", .layerId = "l", .pageNumber = 1,
          .positionType = EPositionType::pdfPage, .text = text, .fontFamily = "NotoSansSC", .fontSize = size,
          .lineHeight = 1, .color = 0xFF000000, .offsetX = x, .offsetY = y, .width = size, .height = size, .radian = 0};
}

const BeautifiedHandwritingStyle style{"NotoSansSC", 20, 1.2, 1, 0xFF112233};

TEST(BeautifiedHandwritingLayoutHelperTest, GlyphsReadBackAsLinesLeftToRight) {
  // The glyphs come unsorted: a and b share a level and are ordered by x, while c lies 20 lower,
  // twice the glyph height, and starts a new line.
  EXPECT_EQ(Layout::buildRecognizedTextFromGlyphs({glyph("b", 20, 0), glyph("a", 10, 0), glyph("c", 10, 20)}),
            "ab\nc");
  EXPECT_EQ(Layout::buildRecognizedTextFromGlyphs({}), "");
}

TEST(BeautifiedHandwritingLayoutHelperTest, ATextBecomesOneGlyphPerCharacterCentredOnItsStrokes) {
  // Together the strokes span x 100 to 190 and y 100 to 130, so their centre is (145, 115); the
  // expectations below rest on these two numbers.
  const DrawPathList strokes{lineStroke("a", 100, 100, 140, 130), lineStroke("b", 150, 100, 190, 130)};
  const auto glyphs = Layout::buildGlyphsFromSources(true, "A\r\n\r\nB", {}, strokes, style);
  ASSERT_EQ(glyphs.size(), 2u) << "the empty line is dropped";
  EXPECT_EQ(glyphs[0].text, "A");
  EXPECT_EQ(glyphs[1].text, "B");
  EXPECT_LT(glyphs[0].offsetY, glyphs[1].offsetY);
  EXPECT_DOUBLE_EQ(glyphs[0].offsetX, 145);
  EXPECT_EQ(glyphs[0].groupId, glyphs[1].groupId);
  EXPECT_EQ(glyphs[0].filePathName, "a.pdf");
  EXPECT_EQ(glyphs[0].color, style.color);
  // Measures from the top of the first glyph to the bottom of the last, which holds whatever
  // height the font gives.
  const double blockCentre = (glyphs[0].offsetY - glyphs[0].height / 2 + glyphs[1].offsetY + glyphs[1].height / 2) / 2;
  EXPECT_NEAR(blockCentre, 115, 1e-9) << "the block is centred on the strokes";
  // A stroke without points or size offers no area to place text on, so even a non-empty text
  // gives nothing.
  EXPECT_TRUE(Layout::buildGlyphsFromSources(true, "A", {}, {handwritingStroke("empty", {})}, style).empty());
}

TEST(BeautifiedHandwritingLayoutHelperTest, RatioGapsAreClampedAndAbsoluteGapsTakenAsTheyAre) {
  const std::vector<QSizeF> sizes{{10, 10}, {20, 10}};
  // There is one gap between two characters, and none for a single one. The mean width is (10 +
  // 20) / 2 = 15: ratio 1 adds nothing, 0.5 stops at 15 × -0.05 = -0.75 and 5 stops at 15 × 2 =
  // 30. The absolute 7 is not scaled.
  EXPECT_EQ(Layout::_resolveCharGaps(sizes, true, 1), std::vector<double>{0});
  EXPECT_NEAR(Layout::_resolveCharGaps(sizes, true, 0.5)[0], 15 * -0.05, 1e-12);
  EXPECT_DOUBLE_EQ(Layout::_resolveCharGaps(sizes, true, 5)[0], 30);
  EXPECT_EQ(Layout::_resolveCharGaps(sizes, false, 7), std::vector<double>{7});
  EXPECT_TRUE(Layout::_resolveCharGaps({{10, 10}}, true, 2).empty());
  const QSizeF space = Layout::_measureChar(" ", style);
  // A space has no ink, so it needs a minimum box to keep words apart.
  EXPECT_GE(space.width(), 9);
  EXPECT_GE(space.height(), 20);
}

TEST(BeautifiedHandwritingLayoutHelperTest, ATurnedGlyphCountsWithItsTurnedBox) {
  const QRectF turned = Layout::_rotatedBounds(QRectF(0, 0, 20, 10), std::numbers::pi / 2);
  EXPECT_NEAR(turned.width(), 10, 1e-9);
  EXPECT_NEAR(turned.height(), 20, 1e-9);
}

TEST(BeautifiedHandwritingLayoutHelperTest, TheContinuationGapKeepsItsFloor) {
  EXPECT_DOUBLE_EQ(BeautifiedHandwritingContinuationLayout::resolveGapForInheritedAdvance(20, 10, 10, 10), 10.4);
  // With 5 against 30 and 30 the gap does not turn negative but stops at a floor, which falls from
  // 0.1 to 0.01 as the second argument goes from 10 to 0.5.
  EXPECT_DOUBLE_EQ(BeautifiedHandwritingContinuationLayout::resolveGapForInheritedAdvance(5, 10, 30, 30), 0.1);
  EXPECT_DOUBLE_EQ(BeautifiedHandwritingContinuationLayout::resolveGapForInheritedAdvance(5, 0.5, 30, 30), 0.01);
}

TEST(BeautifiedHandwritingLayoutHelperTest, AFamilyOutsideTheTableFallsBackToNotoSansScAlone) {
  EXPECT_EQ(Layout::resolveFontFallbacks("Comic"), QStringList{"NotoSansSC"});
}

}  // namespace
