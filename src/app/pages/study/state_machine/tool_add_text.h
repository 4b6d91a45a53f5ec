#pragma once

#include "pages/study/state_machine/tool_single_draw_object_transform.h"

// The text tool: the single-object tool whose tap on empty page space opens
// a new, empty text box there, unless the tap ended a selection.
class ToolAddText final : public ToolSingleDrawObjectTransform {
 public:
  PageToolKind kind() const override { return PageToolKind::addText; }

  void handleEmptyTap(QWidget* context, QPointF globalPoint, PdfViewerController& controller,
                      bool selectionCleared) override {
    if (!selectionCleared) showAddTextView(context, globalPoint, controller);
  }
};
