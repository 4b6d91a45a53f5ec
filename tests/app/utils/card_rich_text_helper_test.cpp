/*
 * Follows styled card text from a list of characters to stored JSON, back again, and on to the
 * spans used for display. Storing joins neighbours of equal style into runs, and reading splits
 * the runs into graphemes. Unreadable JSON gives nullopt, which makes the resolver fall back to
 * the card's plain text.
 */
#include "utils/card_rich_text_helper.h"

#include <gtest/gtest.h>

namespace {

// Differs from the default style in colour alone, so a run that breaks next to default text does
// so because of the colour.
TextStyle red() {
  TextStyle style = CardRichTextHelper::defaultStyle();
  style.color = 0xFF800000;
  return style;
}

QStringList textsOf(const StyledCharacterList& characters) {
  QStringList texts;
  for (const StyledCharacter& character : characters) texts << character.char_;
  return texts;
}

TEST(CardRichTextHelper, StoresRunsAndReadsOneCharacterAGrapheme) {
  const TextStyle plain = CardRichTextHelper::defaultStyle();
  const QString json = CardRichTextHelper::serialize({{"a", plain}, {"b", plain}, {"c", red()}});
  const tk::Json runs = tk::json::parse(json);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["char"], "ab");
  EXPECT_EQ(runs[1]["char"], "c");
  const auto read = CardRichTextHelper::tryDeserialize(json);
  ASSERT_TRUE(read);
  EXPECT_EQ(textsOf(*read), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(read->back().style, red());
  EXPECT_EQ(CardRichTextHelper::toPlainText(*read), "abc");

  // Two code points of four UTF-8 bytes each, so four QString units, must still be read as one
  // character.
  const QString thumbsUp = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
  EXPECT_EQ(CardRichTextHelper::tryDeserialize(CardRichTextHelper::serialize({{thumbsUp, plain}}))->size(), 1u);
  EXPECT_EQ(CardRichTextHelper::serialize({}), "[]");
}

TEST(CardRichTextHelper, TextThatCannotBeReadFallsBackToThePlainText) {
  // In order: blank text, an object instead of an array, an element that is no object, a size of
  // the wrong type, and text that is not JSON.
  for (const QString& unreadable : {QString("   "), QString("{}"), QString("[1]"), QString("[{\"fontSize\":\"x\"}]"),
                                    QString("not json")})
    EXPECT_EQ(CardRichTextHelper::tryDeserialize(unreadable), std::nullopt) << unreadable.toStdString();
  // An empty array is valid and yields an empty list, which callers must keep apart from nullopt.
  EXPECT_EQ(CardRichTextHelper::tryDeserialize("[]")->size(), 0u);

  DocCardContent content;
  content.pickText = "hi";
  content.styledTextJson = "[1]";
  const StyledCharacterList fallback = CardRichTextHelper::resolveStyledText(content);
  EXPECT_EQ(textsOf(fallback), (QStringList{"h", "i"}));
  EXPECT_EQ(fallback.front().style, CardRichTextHelper::defaultStyle());
  content.styledTextJson = "[]";
  EXPECT_TRUE(CardRichTextHelper::resolveStyledText(content).empty()) << "an empty styled text is still one";
}

TEST(CardRichTextHelper, ScalesSizesAndInvertsOnlyWhatItIsAskedTo) {
  TextStyle unsized;
  const auto scaled = CardRichTextHelper::scaleForDisplay({{"a", CardRichTextHelper::defaultStyle()}, {"b", unsized}}, 12);
  EXPECT_EQ(scaled[0].style.fontSize, 12);
  // A style with no size of its own ends at the same 12 as the default style.
  EXPECT_EQ(scaled[1].style.fontSize, 12);

  TextStyle base;
  base.color = 0xFF000000;
  // With false as the last argument the base style comes back unchanged. The later call leaves
  // that argument out, and its black base turns white with the alpha byte still FF.
  const CardTextSpan empty = CardRichTextHelper::buildTextSpan({}, base, true, false);
  EXPECT_EQ(empty.style, base);
  EXPECT_TRUE(empty.children.empty());
  const CardTextSpan night = CardRichTextHelper::buildTextSpan({{"a", red()}, {"b", red()}}, base, true);
  ASSERT_EQ(night.children.size(), 1u);
  EXPECT_EQ(night.children[0].text, "ab");
  EXPECT_EQ(night.style.color, 0xFFFFFFFFu);
  EXPECT_NE(night.children[0].style.color, red().color);
}

}  // namespace
