#pragma once

#include "models/review_draft_stroke.h"
#include "pages/study/tool_panel_layout.h"

#include <QPointF>
#include <QSizeF>

// Where a tool's settings panel opens beside the scratch board's tool bar:
// left of the tool's button, centred on its height as far as the panel's
// assumed height allows, kept 12 pixels inside the window and at most
// maxHeightShare of its height.
class ReviewDraftToolSettingPlacement {
 public:
  static constexpr double margin = 12;
  static constexpr double gap = 16;
  static constexpr double panelWidth = 300;
  static constexpr double maxHeightShare = 0.82;

  // Anchor and window in the window's logical pixels.
  static ToolPanelLayout resolve(QPointF anchor, QSizeF window, double assumedHeight);
  // What the brush, eraser and lasso panels are assumed to need.
  static double assumedHeight(ReviewDraftTool tool);
};
