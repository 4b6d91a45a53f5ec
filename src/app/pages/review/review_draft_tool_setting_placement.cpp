/*
 * Computes a settings panel's position and size from the anchor, the window and an assumed height,
 * keeping no state.
 */
#include "pages/review/review_draft_tool_setting_placement.h"

#include <algorithm>

ToolPanelLayout ReviewDraftToolSettingPlacement::resolve(QPointF anchor, QSizeF window, double assumedHeight) {
  const double W = window.width();
  const double H = window.height();
  const double width = W > panelWidth + 2 * margin ? panelWidth : W - 2 * margin;
  // With the anchor at x = 1000 in a window 1200 wide, left is 1000 - 300 - 16 = 684. The inner
  // max keeps the upper bound from falling below the lower one, which std::clamp requires.
  const double left = std::clamp(anchor.x() - width - gap, margin, std::max(margin, W - width - margin));
  const double top = H > assumedHeight + 2 * margin
                         ? std::clamp(anchor.y() - assumedHeight / 2, margin, H - assumedHeight - margin)
                         : margin;
  return {.left = left, .top = top, .width = width, .maxHeight = maxHeightShare * H};
}

double ReviewDraftToolSettingPlacement::assumedHeight(ReviewDraftTool tool) {
  switch (tool) {
    case ReviewDraftTool::eraser: return 350;
    case ReviewDraftTool::lasso: return 300;
    case ReviewDraftTool::pen:
    case ReviewDraftTool::ballPointPen:
    case ReviewDraftTool::marker:
    case ReviewDraftTool::pan: break;
  }
  return 320;
}
