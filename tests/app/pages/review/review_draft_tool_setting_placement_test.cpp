/*
 * Pins down where a drawing tool's settings panel opens beside its button, as plain arithmetic on
 * points and sizes without any widget. One table runs resolve over ordinary and cramped windows,
 * and a second test fixes the assumed panel height of five tools.
 */
#include "pages/review/review_draft_tool_setting_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(ReviewDraftToolSettingPlacement, PanelsOpenLeftOfTheButtonInsideTheWindow) {
  struct Case {
    const char* name;
    QPointF anchor;
    QSizeF window;
    double assumedHeight;
    ToolPanelLayout expected;
  };
  // In the first row the left is 900 - 16 - 300 = 584, the top centres the assumed height on the
  // anchor, 400 - 320 / 2 = 240, and maxHeight is 0.82 * 800 = 656. A 12 margin bounds the rest:
  // near the bottom the top stops at 800 - 300 - 12 = 488, and a 300 wide window leaves 300 - 24 =
  // 276.
  const Case cases[] = {
      {"beside the button", {900, 400}, {1000, 800}, 320, {.left = 584, .top = 240, .width = 300, .maxHeight = 656}},
      {"anchor near the top", {900, 50}, {1000, 800}, 350, {.left = 584, .top = 12, .width = 300, .maxHeight = 656}},
      {"anchor near the bottom", {900, 790}, {1000, 800}, 300, {.left = 584, .top = 488, .width = 300, .maxHeight = 656}},
      {"a window no taller than the panel and 24", {900, 200}, {1000, 344}, 320,
       {.left = 584, .top = 12, .width = 300, .maxHeight = 0.82 * 344}},
      {"a button near the left edge", {100, 400}, {1000, 800}, 320, {.left = 12, .top = 240, .width = 300, .maxHeight = 656}},
      {"a narrow window", {290, 400}, {300, 800}, 320, {.left = 12, .top = 240, .width = 276, .maxHeight = 656}},
      {"a window of exactly 324", {320, 400}, {324, 800}, 320, {.left = 12, .top = 240, .width = 300, .maxHeight = 656}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReviewDraftToolSettingPlacement::resolve(c.anchor, c.window, c.assumedHeight), c.expected) << c.name;
}

TEST(ReviewDraftToolSettingPlacement, EachPanelHasItsAssumedHeight) {
  EXPECT_EQ(ReviewDraftToolSettingPlacement::assumedHeight(ReviewDraftTool::pen), 320);
  EXPECT_EQ(ReviewDraftToolSettingPlacement::assumedHeight(ReviewDraftTool::ballPointPen), 320);
  EXPECT_EQ(ReviewDraftToolSettingPlacement::assumedHeight(ReviewDraftTool::marker), 320);
  EXPECT_EQ(ReviewDraftToolSettingPlacement::assumedHeight(ReviewDraftTool::eraser), 350);
  EXPECT_EQ(ReviewDraftToolSettingPlacement::assumedHeight(ReviewDraftTool::lasso), 300);
}

}  // namespace
