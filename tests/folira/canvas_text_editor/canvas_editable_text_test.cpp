/*
 * Tests the text model behind the canvas editor: characters with a style each, a selection, and a
 * size. Offsets count UTF-16 units, yet every edit and caret position must respect whole visible
 * characters, so several texts contain emoji made of more than one unit. Edits come in through the
 * keyboard-like calls or as a complete new value from an input method.
 */
#include "folira/canvas_text_editor/canvas_editable_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const TextStyle red{.fontSize = 20.0, .color = 0xFFFF0000u};
const TextStyle blue{.fontSize = 12.0, .color = 0xFF0000FFu};
const TextStyle green{.fontSize = 16.0, .color = 0xFF00FF00u};

using Selection = CanvasEditableText::Selection;

TEST(CanvasEditableTextTest, AnOffsetSnapsToTheNearerClusterBoundaryAndAMiddleOneToTheLater) {
  // "a", a surrogate pair, a thumb with its skin tone (four units), "b".
  const QString text = QStringLiteral("a😀👍🏽b");
  struct Case {
    int offset;
    int snapped;
  };
  // The boundaries are 0, 1, 3, 7 and 8. Offset 2 lies midway between 1 and 3 and goes to 3; 4 is
  // nearer to 3; 5 is midway between 3 and 7 and goes to 7. Offsets outside the text are clamped
  // to its ends.
  for (const Case& each : {Case{-3, 0}, Case{0, 0}, Case{2, 3}, Case{4, 3}, Case{5, 7}, Case{6, 7}, Case{8, 8},
                           Case{99, 8}})
    EXPECT_EQ(CanvasEditableText::clampToCharacterBoundary(text, each.offset), each.snapped) << each.offset;

  CanvasEditableText editable({{text, red}}, QSizeF(200, 24));
  editable.setSelection({2, 2});
  EXPECT_EQ(editable.selection(), (Selection{3, 3})) << "a caret never stands inside a cluster";
}

TEST(CanvasEditableTextTest, DeletionArrowsAndLineBreaksWorkOnWholeClusters) {
  CanvasEditableText editable({{QStringLiteral("ab👍🏽"), red}}, QSizeF(200, 24));
  editable.moveCursorToEnd();
  // One call removes four UTF-16 units; removing a single one would leave half a surrogate pair.
  editable.deleteBackward();
  EXPECT_EQ(editable.plainText(), "ab") << "the emoji with its modifier went as one";
  editable.changeCursor(CanvasEditableText::Arrow::right);
  EXPECT_EQ(editable.selection(), (Selection{2, 2})) << "right at the end stays";

  // The range is given backwards, so its start is the smaller offset and not the first one named.
  editable.setSelection({2, 0});
  editable.changeCursor(CanvasEditableText::Arrow::left);
  EXPECT_EQ(editable.selection(), (Selection{0, 0})) << "left collapses a range to its start, no further";

  editable.setSelection({0, 1});
  editable.replaceSelection(QStringLiteral("\n"), blue);
  EXPECT_EQ(editable.plainText(), "\nb") << "a line break over a range replaces it";
  EXPECT_EQ(editable.selection(), (Selection{1, 1}));
  // The inserted break carries the style passed in, not that of the "a" it replaced.
  EXPECT_EQ(editable.characters()[0].style, blue);
}

TEST(CanvasEditableTextTest, AnInputMethodValueReplacesOnlyTheChangedMiddleInTheTypingStyle) {
  CanvasEditableText editable({{QStringLiteral("ab"), red}, {QStringLiteral("cd"), blue}}, QSizeF(200, 24));
  // Old "abcd" and new "abXYd" share the start "ab" and the end "d", so only "c" is replaced, by
  // "XY" in green. The untouched characters keep their styles.
  editable.updateFromEditingValue({QStringLiteral("abXYd"), {4, 4}}, green);
  ASSERT_EQ(editable.plainText(), "abXYd");
  const std::vector<TextStyle> expected{red, red, green, green, blue};
  for (std::size_t index = 0; index < expected.size(); ++index)
    EXPECT_EQ(editable.characters()[index].style, expected[index]) << index;
  EXPECT_EQ(editable.selection(), (Selection{4, 4}));

  // The end 40 is cut to the text length 5. Blue is ignored because nothing was inserted.
  editable.updateFromEditingValue({QStringLiteral("abXYd"), {1, 40}}, blue);
  EXPECT_EQ(editable.characters()[2].style, green) << "the same text changes only the selection";
  EXPECT_EQ(editable.selection(), (Selection{1, 5})) << "clamped into the text";
}

TEST(CanvasEditableTextTest, RestylingNeedsARangeAndAWidthMustBeFiniteAndPositive) {
  CanvasEditableText editable({{QStringLiteral("abc"), red}}, QSizeF(200, 24));
  editable.setSelection({1, 1});
  // A bare caret covers no characters, and false tells the caller that nothing changed.
  EXPECT_FALSE(editable.applyStyleToSelection(blue));
  // A backwards range styles the same characters as a forward one: those at 1 and 2, but not 0.
  editable.setSelection({3, 1});
  EXPECT_TRUE(editable.applyStyleToSelection(blue));
  EXPECT_EQ(editable.characters()[0].style, red);
  EXPECT_EQ(editable.characters()[2].style, blue);

  // None of these widths could be laid out, so they are ignored and the former size stays.
  for (const double width : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    editable.updateMaxWidth(width);
  EXPECT_EQ(editable.size(), QSizeF(200, 24));
  editable.updateMaxWidth(120);
  EXPECT_EQ(editable.size().width(), 120);
}

}  // namespace
