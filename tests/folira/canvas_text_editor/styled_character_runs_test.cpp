/*
 * Tests the two forms of styled text and their stored form. Editing works on one entry per visible
 * character, storage on runs of equal style, and the two conversions must undo each other apart
 * from empty runs. The map and JSON tests fix the exact stored text, so a change of key order or
 * number format shows up as a failure, and they separate input that is rejected from input that is
 * read leniently.
 */
#include "folira/canvas_text_editor/styled_character_runs.h"

#include <gtest/gtest.h>
#include <QStringList>

namespace {

TextStyle styleS() { return TextStyle{.fontFamily = QString("NotoSansSC"), .fontSize = 12.0}; }
// Differs from styleS in colour alone, so merging must compare the whole style and not just the
// font.
TextStyle styleT() { return TextStyle{.fontFamily = QString("NotoSansSC"), .fontSize = 12.0, .color = 0xFFFF0000u}; }

QStringList texts(const StyledCharacterList& list) {
  QStringList result;
  for (const auto& c : list) result << c.char_;
  return result;
}

TEST(StyledCharacterRuns, MergeJoinsOnlyAdjacentEqualStyles) {
  const StyledCharacterList each = {{"a", styleS()}, {"b", styleS()}, {"c", styleT()}, {"d", styleS()}};
  const auto runs = StyledCharacterRuns::eachToCombine(each);
  // "d" has the style of "a" and "b" but is not joined to them, since that would move it across
  // "c".
  EXPECT_EQ(texts(runs), QStringList({"ab", "c", "d"}));
  EXPECT_EQ(runs[1].style, styleT());
  EXPECT_EQ(texts(each), QStringList({"a", "b", "c", "d"}));  // input untouched
  EXPECT_TRUE(StyledCharacterRuns::eachToCombine({}).empty());
}

TEST(StyledCharacterRuns, SplitKeepsGraphemeClustersWhole) {
  const QString combining = QString::fromUtf8("e\xCC\x81");                                  // e + combining acute
  const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9");  // man ZWJ woman
  const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3");                // regional indicators CN
  // The first run holds three clusters of one, two and five UTF-16 units, the empty run yields no
  // entry, and the last holds a flag of two surrogate pairs and a line break.
  const StyledCharacterList runs = {{"x" + combining + family, styleS()}, {"", styleT()}, {flag + "\n", styleT()}};
  const auto each = StyledCharacterRuns::combineToEach(runs);
  EXPECT_EQ(texts(each), QStringList({"x", combining, family, flag, "\n"}));
  EXPECT_EQ(each[2].style, styleS());
  EXPECT_EQ(each[3].style, styleT());
  // Merging again gives the original runs without the empty one.
  EXPECT_EQ(texts(StyledCharacterRuns::eachToCombine(each)), QStringList({"x" + combining + family, flag + "\n"}));
}

TEST(StyledCharacterRuns, MapFormKeepsEightKeysInOrderAndReadsBack) {
  const StyledCharacter character("好", TextStyle{.fontFamily = QString("LXGWWenKaiLite"),
                                                  .fontSize = 24.0,
                                                  .fontWeight = 700,
                                                  .fontStyle = TextStyle::FontStyle::italic,
                                                  .decoration = TextStyle::underline,
                                                  .color = 0xFF112233u,
                                                  .backgroundColor = 0x80FFFFFFu});
  const auto map = character.toMap();
  // Weight is stored as an index, 700 / 100 - 1 = 6, and italic as 1. Colours are unsigned ARGB
  // numbers: 0xFF112233 is 4279312947, which would not fit a signed 32-bit integer.
  EXPECT_EQ(map.dump(), R"({"fontFamily":"LXGWWenKaiLite","fontSize":24.0,"char":"好","fontWeight":6,"fontStyle":1,)"
                        R"("decoration":"underline","color":4279312947,"backgroundColor":2164260863})");
  const auto back = StyledCharacter::fromMap(map);
  EXPECT_EQ(back.char_, character.char_);
  EXPECT_EQ(back.style, character.style);

  const auto unset = StyledCharacter("a", TextStyle{}).toMap();
  // Unset values are written as null and their keys are kept, so each map has the same eight keys.
  EXPECT_EQ(unset.dump(), R"({"fontFamily":null,"fontSize":null,"char":"a","fontWeight":null,"fontStyle":null,)"
                          R"("decoration":null,"color":null,"backgroundColor":null})");
  EXPECT_EQ(StyledCharacter::fromMap(unset).style, TextStyle{});
}

TEST(StyledCharacterRuns, ReadingMapsTable) {
  // Only char is required. Weight 9 lies beyond the index of 900, which is 8, and style 2 beyond
  // italic; a value of the wrong type is refused and not converted.
  struct Case {
    const char* map;
    bool fails;
  } cases[] = {
      {R"({"char":"a"})", false},
      {R"({"char":1})", true},
      {R"({})", true},
      {R"({"char":"a","fontSize":"12"})", true},
      {R"({"char":"a","fontWeight":9})", true},
      {R"({"char":"a","fontStyle":2})", true},
      {R"({"char":"a","color":"red"})", true},
  };
  for (const auto& c : cases) {
    if (c.fails) {
      EXPECT_ANY_THROW(StyledCharacter::fromMap(tk::Json::parse(c.map))) << c.map;
    } else {
      EXPECT_NO_THROW(StyledCharacter::fromMap(tk::Json::parse(c.map))) << c.map;
    }
  }
  const auto legacy =
      StyledCharacter::fromMap(tk::Json::parse(R"({"char":"a","fontFamily":"Times New Roman","decoration":"wavy"})"));
  // A former font name is replaced by the font that stands in for it, and an unknown decoration
  // becomes unset instead of failing as a bad weight does.
  EXPECT_EQ(legacy.style.fontFamily, QString("CangErShuYuanTiW03"));
  EXPECT_EQ(legacy.style.decoration, std::nullopt);
  // Several lines at once have no stored name and read back unset.
  const StyledCharacter both("a", TextStyle{.decoration = TextStyle::underline | TextStyle::lineThrough});
  // The combination is lost on writing, but without an error.
  EXPECT_TRUE(both.toMap()["decoration"].is_null());
}

TEST(StyledCharacterRuns, JsonTextMustBeAnArrayOfObjects) {
  EXPECT_TRUE(StyledCharacterRuns::fromJsonText("[]").empty());
  EXPECT_THROW(StyledCharacterRuns::fromJsonText("not json"), tk::JsonError);
  // Valid JSON of the wrong shape raises the same error type as unreadable text, so callers need
  // only one handler.
  EXPECT_THROW(StyledCharacterRuns::fromJsonText("{}"), tk::JsonError);
  EXPECT_THROW(StyledCharacterRuns::fromJsonText("[1]"), tk::JsonError);
  EXPECT_EQ(StyledCharacterRuns::toJsonText({}), "[]");
}

}  // namespace
