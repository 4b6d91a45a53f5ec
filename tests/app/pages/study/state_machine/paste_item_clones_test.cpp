#include "pages/study/state_machine/paste_item_clones.h"

#include <gtest/gtest.h>

namespace {

// A glyph pasted on a canvas stays in its line's group; on a page, or
// without a group, it gets one of its own.
TEST(PasteItemClonesTest, AGlyphKeepsItsLineGroupOnlyWhereThePlacementKeepsGroups) {
  struct Case {
    QString sourceGroup;
    bool keepsGroups;
    bool sameGroup;
  };
  const Case cases[] = {{"line", true, true}, {"line", false, false}, {"", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sourceGroup.toStdString() + (c.keepsGroups ? " kept" : " own"));
    const BeautifiedHandwritingGlyph glyph{.id = "g", .groupId = c.sourceGroup, .text = "字", .isVisible = false};
    const paste_item_clones::Placement at{.studySetId = "set", .filePathName = "c.canvas", .layerId = "layer",
                                          .pageNumber = 1, .positionType = EPositionType::canvas,
                                          .keepsGlyphGroups = c.keepsGroups};
    const auto clone = paste_item_clones::cloneGlyph(glyph, at, {5, 7});
    EXPECT_NE(clone.id, "g");
    EXPECT_FALSE(clone.groupId.isEmpty());
    EXPECT_EQ(clone.groupId == c.sourceGroup, c.sameGroup);
    EXPECT_EQ(QPointF(clone.offsetX, clone.offsetY), QPointF(5, 7));
    EXPECT_TRUE(clone.isVisible);
  }
}

}  // namespace
