/*
 * Checks the one-line title of a card and the map form in which its lists, colour and times are
 * stored. The map is compared as dumped text, then read back, then spoiled one key at a time.
 */
#include "database/models/doc_card.h"

#include <gtest/gtest.h>

namespace {

// Blank lines are dropped before joining with ";", but kept lines are not trimmed: " A " keeps
// both of its spaces.
TEST(DocCard, DisplayTitleSkipsBlankLines) {
  const std::pair<QStringList, QString> cases[] = {
      {{}, ""},
      {{"", "  ", "\t"}, ""},
      {{"A", "", "  ", "B"}, "A;B"},
      {{"A"}, "A"},
      {{" A ", "B  C", "C"}, " A ;B  C;C"},
  };
  for (const auto& [lines, expected] : cases) {
    EXPECT_EQ(DocCard{.title = lines}.titleText(), expected) << lines.join('|').toStdString();
  }
}

TEST(DocCard, MapFormKeepsListsColourAndTimes) {
  const DocCard card{.id = "c",
                     .studysetId = "s",
                     .title = {"b", "a"},
                     .creationTime = QDateTime::fromMSecsSinceEpoch(1700000000123),
                     .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1700000000456),
                     .color = 0xFFEE8800u,
                     .linkBy = {"h2", "h1"},
                     .contentIds = {"x", "y"}};
  const auto map = card.toMap();
  // The colour 0xFFEE8800 is written as 4293822464, which is too large for a signed 32-bit
  // integer.
  EXPECT_EQ(map.dump(),
            R"({"id":"c","studysetId":"s","title":"[\"b\",\"a\"]","contentIds":"[\"x\",\"y\"]","color":4293822464,)"
            R"("linkBy":"[\"h2\",\"h1\"]","creationTime":1700000000123,"lastUpdateTime":1700000000456})");
  const auto back = DocCard::fromMap(map);
  EXPECT_EQ(back.toMap(), map);
  EXPECT_EQ(back.color, 0xFFEE8800u);
  auto bad = map;
  // The text is valid JSON, but its element is a number where a string is needed.
  bad["linkBy"] = "[1]";
  EXPECT_ANY_THROW(DocCard::fromMap(bad));
  bad = map;
  bad["color"] = "red";
  EXPECT_ANY_THROW(DocCard::fromMap(bad));
}

}  // namespace
