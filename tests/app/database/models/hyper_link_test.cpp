/*
 * Checks that a link's rectangles, lists and type keep their values through the map form, and that
 * unreadable rows throw. The tests build on link(), which returns a new object at each call, so a
 * change in one case does not reach the next.
 */
#include "database/models/hyper_link.h"

#include <gtest/gtest.h>

namespace {

using tk::Json;

HyperLink link() {
  return HyperLink{.id = "h",
                   .studysetId = "s",
                   .filePathName = "a.pdf",
                   .pos = {{3, QRectF(QPointF(10, 20), QPointF(110, 50))}},
                   .text = "passage",
                   .linkCardId = "card",
                   .creationTime = QDateTime::fromMSecsSinceEpoch(1234),
                   .containerCardContents = {"c1"}};
}

TEST(HyperLink, RectanglesAreStoredAsTopLeftWidthHeightAndReadBackEqual) {
  const auto map = link().toMap();
  // The rectangle was built from two corners, (10, 20) and (110, 50), but is stored by its size:
  // 110 - 10 gives the width 100 and 50 - 20 the height 30.
  EXPECT_EQ(map["pos"], R"([{"pageNumber":3,"top":20.0,"left":10.0,"width":100.0,"height":30.0}])");
  EXPECT_EQ(map.dump(),
            R"({"id":"h","studysetId":"s","filePathName":"a.pdf","hyperLinkType":0,"pos":)" + map["pos"].dump() +
                R"(,"containerCardContents":"[\"c1\"]","text":"passage","linkCardId":"card","creationTime":1234})");
  const auto back = HyperLink::fromMap(map);
  EXPECT_EQ(back.pos, link().pos);
  EXPECT_EQ(back.pos[0].rect, QRectF(QPointF(10, 20), QPointF(110, 50)));
  EXPECT_EQ(back.toMap(), map);
}

TEST(HyperLink, EmptyListsAndUnreadableRows) {
  auto empty = link();
  empty.pos.clear();
  empty.containerCardContents.clear();
  EXPECT_EQ(empty.toMap()["pos"], "[]");
  EXPECT_EQ(empty.toMap()["containerCardContents"], "[]");
  // In order: a null text, broken JSON, a list element that is no string, and a link type beyond
  // the known ones.
  const std::pair<const char*, Json> bad[] = {
      {"text", nullptr}, {"pos", "{"}, {"containerCardContents", "[1]"}, {"hyperLinkType", 2}};
  for (const auto& [key, value] : bad) {
    auto map = link().toMap();
    map[key] = value;
    EXPECT_ANY_THROW(HyperLink::fromMap(map)) << key;
  }
  auto inText = link().toMap();
  inText["hyperLinkType"] = 1;
  EXPECT_EQ(HyperLink::fromMap(inText).hyperLinkType, HyperLinkType::inText);
}

// QStringList copies share their data until one is written to. Appending to the copy detaches it,
// so the source keeps its single entry.
TEST(HyperLink, ACopysListsAreItsOwn) {
  const auto source = link();
  auto copy = source.copyWith();
  copy.containerCardContents << "c2";
  EXPECT_EQ(source.containerCardContents, QStringList({"c1"}));
  EXPECT_EQ(copy.toMap()["id"], "h");
}

}  // namespace
