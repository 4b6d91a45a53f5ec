/*
 * Checks the text and picture boxes placed on pages or a canvas. A text box keeps its content
 * three ways: data is the stored JSON, combineChars holds its styled runs and eachChars its single
 * characters. For very long texts the latter two stop at TextLengthLimit::maxCharacters while data
 * stays whole, so moving, copying or editing a box must not shorten what is stored. The tests
 * change single keys of row() or build boxes through fromData and fromChars.
 */
#include "database/models/text_or_picture_info.h"

#include "folira/canvas_text_editor/text_length_limit.h"
#include "utils/pdf_ex_paragraph.h"

#include <gtest/gtest.h>

namespace {

using tk::Json;

Json row() {
  return Json{{"id", "o1"},
              {"studySetId", "s"},
              {"filePathName", "a.pdf"},
              {"layerId", "l"},
              {"pageNumber", 2},
              {"type", 0},
              {"data", "[]"},
              {"positionType", 2},
              {"offsetX", 1.5},
              {"offsetY", 2},
              {"width", 10.0},
              {"height", 4.0},
              {"radian", 0.0},
              {"creationTime", 1000},
              {"lastUpdateTime", 2000},
              {"isLocked", 1},
              {"coordinateUnitVersion", 1}};
}

TEST(TextOrPictureInfo, PositionTypeReadTable) {
  // Only the integer 2 and the text "2" mean canvas. Everything else here falls back to the page,
  // even the real 2.0, and nothing throws.
  const std::pair<Json, EPositionType> cases[] = {
      {2, EPositionType::canvas},    {"2", EPositionType::canvas},  {0, EPositionType::pdfPage},
      {1, EPositionType::pdfPage},   {3, EPositionType::pdfPage},   {nullptr, EPositionType::pdfPage},
      {"x", EPositionType::pdfPage}, {2.0, EPositionType::pdfPage},
  };
  for (const auto& [stored, expected] : cases) {
    auto map = row();
    map["positionType"] = stored;
    EXPECT_EQ(TextOrPictureInfo::fromMap(map).positionType, expected) << stored.dump();
  }
  auto missing = row();
  missing.erase("positionType");
  EXPECT_EQ(TextOrPictureInfo::fromMap(missing).positionType, EPositionType::pdfPage);
  EXPECT_EQ(TextOrPictureInfo::fromMap(row()).toMap()["positionType"], 2);
}

TEST(TextOrPictureInfo, LockAndUnitVersionDefaults) {
  // The lock accepts the real 1.0 as well as the integer 1, unlike the position type, which
  // refuses 2.0. The integer 2 does not lock.
  const std::pair<Json, bool> locks[] = {{1, true}, {2, false}, {0, false}, {nullptr, false}, {1.0, true}};
  for (const auto& [stored, expected] : locks) {
    auto map = row();
    map["isLocked"] = stored;
    EXPECT_EQ(TextOrPictureInfo::fromMap(map).isLocked, expected) << stored.dump();
  }
  auto old = row();
  old.erase("isLocked");
  old.erase("coordinateUnitVersion");
  const auto read = TextOrPictureInfo::fromMap(old);
  EXPECT_FALSE(read.isLocked);
  EXPECT_EQ(read.coordinateUnitVersion, 0);
  // Boxes made in code start at version 1; only a read row that lacks the column gets 0.
  EXPECT_EQ(TextOrPictureInfo::fromData({.id = "n", .data = "[]"}).coordinateUnitVersion, 1);
  EXPECT_EQ(TextOrPictureInfo::fromChars({}, {.id = "n"}).coordinateUnitVersion, 1);
}

TEST(TextOrPictureInfo, MapFormReadsBackEqual) {
  const auto info = TextOrPictureInfo::fromMap(row());
  auto expected = row();
  expected["offsetY"] = 2.0;  // an integer in a real field reads as a real
  EXPECT_EQ(info.toMap(), expected);
  // The dumped text shows the real form itself, which a comparison of numbers need not tell apart
  // from an integer 2.
  EXPECT_EQ(info.toMap().dump().find("\"offsetY\":2.0") != std::string::npos, true);
}

TEST(TextOrPictureInfo, UnreadableRowsFail) {
  // Unlike the position type, these fields are strict: numbers stored as text are refused, and the
  // data of a text box has to be a list.
  const std::pair<const char*, Json> cases[] = {{"type", 2}, {"data", "{}"}, {"pageNumber", "1"}, {"offsetX", "1"}};
  for (const auto& [key, value] : cases) {
    auto map = row();
    map[key] = value;
    EXPECT_ANY_THROW(TextOrPictureInfo::fromMap(map)) << key;
  }
  auto picture = row();
  picture["type"] = 1;
  picture["data"] = "pictures/a.png";  // a picture's data is no JSON and is never parsed
  const auto read = TextOrPictureInfo::fromMap(picture);
  EXPECT_TRUE(read.eachChars.empty());
  EXPECT_TRUE(read.combineChars.empty());
}

TEST(TextOrPictureInfo, CharactersRunsAndData) {
  const TextStyle s{.fontSize = 12.0};
  const TextStyle t{.fontSize = 14.0};
  // "ab", "c" and "d" give four characters but three runs: "d" has the style of "ab", yet "c"
  // stands between them, and only neighbours are merged.
  auto info = TextOrPictureInfo::fromChars({{"ab", s}, {"c", t}, {"d", s}}, {.id = "n"});
  ASSERT_EQ(info.eachChars.size(), 4u);
  ASSERT_EQ(info.combineChars.size(), 3u);
  EXPECT_EQ(info.combineChars[0].char_, "ab");
  EXPECT_EQ(info.data, TextOrPictureInfo::serializeStyledCharacterList(info.combineChars));
  EXPECT_EQ(TextOrPictureInfo::fromChars({}, {.id = "e"}).data, "[]");

  // A stored text that was not merged stays as stored after reading.
  const auto unmerged = TextOrPictureInfo::fromData(
      {.id = "u", .data = TextOrPictureInfo::serializeStyledCharacterList({{"a", s}, {"b", s}})});
  EXPECT_EQ(unmerged.combineChars.size(), 2u);

  // New data also renews the characters derived from it, hence three for "xyz", while the fields
  // that were not given keep their values.
  const auto copy = info.copyWith({.data = TextOrPictureInfo::serializeStyledCharacterList({{"xyz", t}})});
  EXPECT_EQ(copy.eachChars.size(), 3u);
  EXPECT_EQ(copy.type, EDrawType::text);
  EXPECT_EQ(copy.id, "n");

  auto old = TextOrPictureInfo::fromMap([] {
    auto map = row();
    map.erase("coordinateUnitVersion");
    return map;
  }());
  // A copy of an old box stays at version 0 and does not take the 1 of a new box.
  EXPECT_EQ(old.copyWith({.offsetX = 5.0}).coordinateUnitVersion, 0);
}

// About a megabyte of stored text in runs of alternating styles.
QString megabyteOfStoredText() {
  // This makes 1000 runs of 1000 letters, a million characters in all. Font sizes 10 and 11
  // alternate, so no two neighbouring runs could be merged.
  StyledCharacterList runs;
  for (int run = 0; run < 1000; ++run) {
    runs.emplace_back(QString(1000, QChar(u'a' + run % 26)), TextStyle{.fontSize = 10.0 + run % 2});
  }
  return TextOrPictureInfo::serializeStyledCharacterList(runs);
}

TEST(TextOrPictureInfo, AStoredTextBeyondTheLimitIsReadAndLaidOutOnlyUpToItAndKeptWholeInItsRow) {
  auto map = row();
  map["data"] = megabyteOfStoredText().toStdString();
  const auto info = TextOrPictureInfo::fromMap(map);
  EXPECT_EQ(info.eachChars.size(), TextLengthLimit::maxCharacters);
  const PdfExParagraph paragraph(info.combineChars, 200, false);
  // The layout counts UTF-16 units, which match characters here because the text is made of the
  // letters a to z only.
  EXPECT_EQ(std::size_t(paragraph.textLayout().text().size()), TextLengthLimit::maxCharacters);
  EXPECT_EQ(info.toMap()["data"], map["data"]) << "moving the box keeps all of its stored text";
  EXPECT_EQ(info.copyWith({.offsetX = 3.0}).toMap()["data"], map["data"]);
}

TEST(TextOrPictureInfo, AnEditOfALongStoredTextKeepsWhatLiesBeyondTheLimit) {
  auto map = row();
  map["data"] = megabyteOfStoredText().toStdString();
  auto info = TextOrPictureInfo::fromMap(map);
  const QString whole = megabyteOfStoredText();
  // The edit starts from the shortened runs, as an editor showing the box would have them, and
  // puts one character in front. updateChars therefore gets one character more than the limit and
  // none of the hidden rest, which it has to join on again from the old data.
  StyledCharacterList edited = info.combineChars;
  edited.insert(edited.begin(), StyledCharacter(QStringLiteral("新"), edited.front().style));
  info.updateChars(edited);

  // Only the joined text is compared, since the edit may divide the runs differently where the
  // shown part ends.
  QString before, after;
  for (const auto& piece : TextOrPictureInfo::deserializeStyledCharacterList(whole)) before += piece.char_;
  for (const auto& piece : TextOrPictureInfo::deserializeStyledCharacterList(info.data)) after += piece.char_;
  EXPECT_EQ(after, QStringLiteral("新") + before);
  // With one character added in front, the last one shown before moves beyond the limit; it stays
  // in data but leaves eachChars.
  EXPECT_EQ(info.eachChars.size(), TextLengthLimit::maxCharacters) << "what is shown stays within the limit";
}

TEST(TextOrPictureInfo, PicturePathsStayInsideTheStudySet) {
  auto picture = TextOrPictureInfo::fromData({.id = "p", .type = EDrawType::picture, .data = "pictures/a.png"});
  EXPECT_EQ(picture.resolvePicturePath("/data/study_sets/s"), QString("/data/study_sets/s/pictures/a.png"));
  // A step up into a neighbouring directory and an absolute path both give no path. The check
  // happens on resolving, so data itself may hold such a value.
  for (const char* stored : {"../other/a.png", "/etc/passwd", ""}) {
    picture.data = stored;
    EXPECT_EQ(picture.resolvePicturePath("/data/study_sets/s"), std::nullopt) << stored;
  }
}

}  // namespace
