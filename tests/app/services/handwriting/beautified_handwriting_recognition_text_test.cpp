/*
 * Checks how recognized text is corrected with the help of the strokes it came from, mainly where
 * a comma was read as another mark. The character strokes run down to the right, the comma runs
 * down to the left, and that direction together with its place in the line decides the correction.
 * A last test covers which texts count as usable at all.
 */
#include "services/handwriting/beautified_handwriting_recognition_text.h"

#include "app/services/handwriting/handwriting_strokes.h"

#include <gtest/gtest.h>

namespace {

using Text = BeautifiedHandwritingRecognitionText;

// Four characters 20 high, and a short stroke down and to the left that
// reads as a comma.
DrawPathList characters(int count) {
  DrawPathList line;
  for (int i = 0; i < count; ++i) line.push_back(lineStroke(QString::number(i), i * 30.0, 0, i * 30.0 + 20, 20));
  return line;
}
std::shared_ptr<DrawPath> commaAt(double x) { return lineStroke("comma", x + 3, 14, x, 22); }

TEST(BeautifiedHandwritingRecognitionTextTest, CommasAreCorrectedOnlyWhereTheLineHasACommaShapedStroke) {
  DrawPathList plain = characters(4);
  DrawPathList withComma = characters(2);
  // The comma sits at x 62 to 65, between the characters ending at 50 and starting at 80. The
  // later two get the suffix b to keep their ids distinct.
  withComma.push_back(commaAt(62));
  for (const auto& stroke : characters(2)) withComma.push_back(lineStroke(stroke->id + "b", 80 + 30 * stroke->id.toInt(), 0, 100 + 30 * stroke->id.toInt(), 20));
  // Choosing a candidate needs a comma-shaped stroke, but normalizing turns the ASCII comma
  // between ideographs into the full-width one even without it.
  EXPECT_EQ(Text::_selectCommaCandidateFromTexts({"你好,世界"}, plain), std::nullopt);
  EXPECT_EQ(Text::_normalizeCommaMisrecognition("你好,世界", plain), "你好，世界");
  EXPECT_EQ(Text::_selectCommaCandidateFromTexts({"你好,世界"}, withComma), "你好，世界");

  DrawPathList good = characters(1);
  good.push_back(commaAt(30));
  EXPECT_EQ(Text::_normalizeCommaMisrecognition("好丶", good), "好，");
  // The comma stroke spans x -20 to -17, left of the character, so the mark at the end of the text
  // cannot be it.
  DrawPathList commaFirst{commaAt(-20)};
  commaFirst.push_back(characters(1).front());
  EXPECT_EQ(Text::_normalizeCommaMisrecognition("好丶", commaFirst), "好丶") << "the rightmost stroke is no comma";

  // Both strokes fill a box 3 wide and 10 high; only the pen's direction differs, and only the
  // downward one becomes a comma.
  EXPECT_EQ(Text::_normalizeCommaMisrecognition("丿", {lineStroke("down", 4, 0, 1, 10)}), "，");
  EXPECT_EQ(Text::_normalizeCommaMisrecognition("丿", {lineStroke("up", 1, 10, 4, 0)}), "丿");
}

TEST(BeautifiedHandwritingRecognitionTextTest, ADotIsCommaShapedAndAnUpwardStrokeIsNot) {
  // The dot moves slightly upwards, by 0.2, but is too small for its direction to count.
  const auto dot = lineStroke("dot", 0, 0, 0.3, -0.2);
  EXPECT_TRUE(Text::_isCommaLikeStrokeDirection(*dot, BeautifiedHandwritingStrokeGeometry::_resolvePathBounds(*dot)));
  const auto up = lineStroke("up", 0, 10, 1, 0);
  EXPECT_FALSE(Text::_isCommaLikeStrokeDirection(*up, BeautifiedHandwritingStrokeGeometry::_resolvePathBounds(*up)));
}

TEST(BeautifiedHandwritingRecognitionTextTest, OnlyIdeographsLettersDigitsAndKnownMarksAreUsable) {
  // Full stops in ASCII are not among the known marks, while the ideographic one is. Surrounding
  // spaces do not spoil a usable character.
  EXPECT_FALSE(Text::_isUsableRecognitionText("..."));
  EXPECT_TRUE(Text::_isUsableRecognitionText("。"));
  EXPECT_TRUE(Text::_isUsableRecognitionText(" 十 "));
  EXPECT_FALSE(Text::_isUsableRecognitionText("  "));
}

}  // namespace
