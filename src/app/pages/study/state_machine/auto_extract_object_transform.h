#pragma once

#include "pages/study/state_machine/tool_single_draw_object_transform.h"

#include <functional>

// The text box or picture selected with the extraction tool: moved,
// resized, rotated and edited in place as with the object tool, but the
// extraction tool routes the taps, shows its own object bar and follows
// the gesture's state in its viewport.
class AutoExtractObjectTransform : public ToolSingleDrawObjectTransform {
 public:
  using ShowBar = std::function<void(QWidget* context, QPointF globalPoint, const QString& filePathName,
                                     PdfViewerController& controller)>;
  using StateChanged = std::function<void(SingleObjectTransformState state)>;

  AutoExtractObjectTransform(ShowBar showBar, StateChanged stateChanged);

  // The extraction tool is going away before this selection's follow-ups.
  void forgetTool();
  bool hasObjectStore() const { return drawObjectController != nullptr; }
  void showSelectionToolbarIfNeeded(QWidget* context, QPointF globalPoint, const QString& filePathName,
                                    PdfViewerController& controller) override;

 protected:
  void transformStateChanged() override;
  // The extraction tool shows its object bar only on a tap.
  void selectionSettled(QWidget*, QPointF, const QString&, PdfViewerController&) override {}

 private:
  ShowBar _showBar;
  StateChanged _stateChanged;
};
