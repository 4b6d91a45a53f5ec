/*
 * Checks the map forms of mind map nodes and of mind maps. Flags and enums are both stored as
 * integers but read differently: an unexpected flag value counts as false, while an unknown enum
 * value throws.
 */
#include "database/models/mind_map.h"
#include "database/models/mind_map_node.h"

#include <gtest/gtest.h>

namespace {

using tk::Json;

MindMapNode node() {
  return MindMapNode{.id = "n",
                     .studySetId = "s",
                     .mindMapId = "m",
                     .sortIndex = 7,
                     .cardId = QString("c"),
                     .positionX = 1.5,
                     .width = 40,
                     .contentTextFontSize = 4,
                     .titleTextFontSize = 5,
                     .creationTime = QDateTime::fromMSecsSinceEpoch(5)};
}

TEST(MindMapNode, MapFormAndDefaults) {
  const auto map = node().toMap();
  // The dump fixes the key order and the stored forms: unset ids are written as null, flags and
  // enums as integers, and whole coordinates as reals such as 0.0.
  EXPECT_EQ(map.dump(),
            R"({"id":"n","studySetId":"s","mindMapId":"m","parentId":null,"sortIndex":7,"cardId":"c",)"
            R"("isCollapsedBranch":0,"branchStyle":0,"positionX":1.5,"positionY":0.0,"width":40.0,)"
            R"("contentTextFontSize":4.0,"titleTextFontSize":5.0,"nodeType":0,"subMapId":null,"creationTime":5,)"
            R"("coordinateUnitVersion":1})");
  EXPECT_EQ(MindMapNode::fromMap(map).toMap(), map);
  auto old = map;
  old.erase("coordinateUnitVersion");
  EXPECT_EQ(MindMapNode::fromMap(old).coordinateUnitVersion, 0);
  // The fraction is cut off, not rounded, so 1.9 gives 1.
  old["coordinateUnitVersion"] = 1.9;
  EXPECT_EQ(MindMapNode::fromMap(old).coordinateUnitVersion, 1);
  // The argument replaces only the collapsed flag; the card id has to carry over.
  EXPECT_TRUE(node().copyWith(true).isCollapsedBranch);
  EXPECT_EQ(node().copyWith(true).cardId, QString("c"));
}

TEST(MindMapNode, FlagsAndEnumsOnRead) {
  auto map = node().toMap();
  // The flag is compared with 1, not tested for being nonzero, so 2 means not collapsed.
  map["isCollapsedBranch"] = 2;
  EXPECT_FALSE(MindMapNode::fromMap(map).isCollapsedBranch);
  for (const char* key : {"branchStyle", "nodeType"}) {
    auto bad = node().toMap();
    bad[key] = 2;
    EXPECT_ANY_THROW(MindMapNode::fromMap(bad)) << key;
  }
  const MindMap master{.id = "m", .studySetId = "s", .name = "主脑图", .isMaster = true};
  auto mapForm = master.toMap();
  EXPECT_EQ(mapForm["isMaster"], 1);
  EXPECT_TRUE(MindMap::fromMap(mapForm).isMaster);
  mapForm["isMaster"] = 2;
  EXPECT_FALSE(MindMap::fromMap(mapForm).isMaster);
  EXPECT_EQ(master.copyWith("副").name, "副");
}

}  // namespace
