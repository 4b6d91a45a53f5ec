/*
 * Checks the two kinds of box on a mind map, free texts and background boards. For free texts it
 * follows the styled characters, which are merged into runs when stored and split into single
 * visible characters when read. Both kinds share the rule for which points lie inside, but only a
 * free text changes its update time when its rectangle is set.
 */
#include "database/models/mind_map_background_board.h"
#include "database/models/mind_map_free_text.h"

#include <gtest/gtest.h>

namespace {

using tk::Json;

const TextStyle kS{.fontSize = 4.0};
const TextStyle kT{.fontSize = 6.0};

MindMapFreeText freeText(const StyledCharacterList& characters = {}) {
  return MindMapFreeText({.id = "f",
                          .studySetId = "s",
                          .mindMapId = "m",
                          .rect = QRectF(10, 20, 30, 40),
                          .creationTime = QDateTime::fromMSecsSinceEpoch(1),
                          .updateTime = QDateTime::fromMSecsSinceEpoch(2)},
                         characters);
}

TEST(MindMapFreeText, StoresRunsAndReadsClusters) {
  // The three characters in kS become the run "abc" and the one in kT a run of its own. Reading
  // splits the runs again, which gives four entries.
  const auto text = freeText({{"a", kS}, {"b", kS}, {"c", kS}, {"d", kT}});
  const auto runs = tk::Json::parse(text.styledTextJson.toStdString());
  // The entries are indexed next, so a wrong size has to end the test here.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["char"], "abc");
  EXPECT_EQ(runs[1]["char"], "d");
  EXPECT_EQ(MindMapFreeText::fromMap(text.toMap()).styledText.size(), 4u);

  // One entry holds four code points, or six UTF-16 units, but only two visible characters.
  // Reading must split between those two and never inside one.
  const QString combined =
      QString::fromUtf8("a\xCC\x88\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");  // ä (combining), thumbs-up + skin tone
  EXPECT_EQ(
      MindMapFreeText::deserializeStyledCharacterList(MindMapFreeText::serializeStyledCharacterList({{combined, kS}}))
          .size(),
      2u);
}

TEST(MindMapFreeText, EmptyAndUnreadableText) {
  // A stored null, an empty list and the JSON text "null" all mean no text, and all are written
  // back as "[]".
  for (const Json& stored : {Json(nullptr), Json("[]"), Json("null")}) {
    auto map = freeText().toMap();
    map["styledTextJson"] = stored;
    const auto read = MindMapFreeText::fromMap(map);
    EXPECT_TRUE(read.styledText.empty()) << stored.dump();
    EXPECT_EQ(read.toMap()["styledTextJson"], "[]");
  }
  // These fail in turn as no JSON, no list, a list element that is no object, and a run without
  // its "char".
  for (const char* stored : {"oops", "{}", "[1]", R"([{"fontSize":1.0}])"}) {
    auto map = freeText().toMap();
    map["styledTextJson"] = stored;
    EXPECT_ANY_THROW(MindMapFreeText::fromMap(map)) << stored;
  }
  // A row without the unit version reads as version 0, and a real sort index loses its fraction.
  auto old = freeText().toMap();
  old.erase("coordinateUnitVersion");
  old["sortIndex"] = 3.7;
  const auto read = MindMapFreeText::fromMap(old);
  EXPECT_EQ(read.coordinateUnitVersion, 0);
  EXPECT_EQ(read.sortIndex, 3);
}

TEST(MindMapFreeText, RectanglesAreHalfOpenAndOnlyFreeTextsTrackTheirTime) {
  auto text = freeText();
  MindMapBackgroundBoard board{
      .left = 10, .top = 20, .width = 30, .height = 40, .creationTime = QDateTime::fromMSecsSinceEpoch(1)};
  // The box covers x from 10 up to but not including 40, and y from 20 up to 60. QRectF::contains
  // would also accept the far edges, so (40, 30) and (20, 60) tell the two rules apart.
  const std::pair<QPointF, bool> points[] = {
      {{10, 20}, true}, {{39.99, 59.99}, true}, {{40, 30}, false}, {{20, 60}, false}, {{9.99, 30}, false}};
  for (const auto& [point, inside] : points) {
    EXPECT_EQ(text.contains(point), inside) << point.x() << "," << point.y();
    EXPECT_EQ(board.contains(point), inside) << point.x() << "," << point.y();
  }
  EXPECT_EQ(text.center(), QPointF(25, 40));
  const auto before = text.updateTime;
  text.setRect(QRectF(0, 0, 5, 5));
  board.setRect(QRectF(0, 0, 5, 5));
  EXPECT_NE(text.updateTime, before);
  EXPECT_EQ(text.width, 5);
  EXPECT_EQ(board.rect(), QRectF(0, 0, 5, 5));
  EXPECT_EQ(board.creationTime, QDateTime::fromMSecsSinceEpoch(1));
}

TEST(MindMapBackgroundBoard, BorderAndNumbersOnRead) {
  const MindMapBackgroundBoard board{.id = "b",
                                     .studySetId = "s",
                                     .mindMapId = "m",
                                     .width = 3,
                                     .height = 4,
                                     .fillColor = 0x40FF0000u,
                                     .sortIndex = 2,
                                     .creationTime = QDateTime::fromMSecsSinceEpoch(9)};
  auto map = board.toMap();
  EXPECT_TRUE(map["borderColor"].is_null());
  const auto read = MindMapBackgroundBoard::fromMap(map);
  EXPECT_EQ(read.borderColor, std::nullopt);
  EXPECT_EQ(read.toMap(), map);
  map["borderColor"] = 0xFF000000u;
  // A colour stored as a real number is accepted and converted, here to 1000.
  map["fillColor"] = 1.0e3;
  map.erase("coordinateUnitVersion");
  const auto withBorder = MindMapBackgroundBoard::fromMap(map);
  EXPECT_EQ(withBorder.borderColor, 0xFF000000u);
  EXPECT_EQ(withBorder.fillColor, 1000u);
  EXPECT_EQ(withBorder.coordinateUnitVersion, 0);
  // A new board starts at version 1, while a map without the key reads as 0, which keeps old rows
  // distinguishable from new ones.
  EXPECT_EQ(MindMapBackgroundBoard{}.coordinateUnitVersion, 1);
}

}  // namespace
