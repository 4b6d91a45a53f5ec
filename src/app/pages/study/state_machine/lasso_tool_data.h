#pragma once

#include "pages/study/state_machine/lasso_draw_object.h"
#include "pages/study/state_machine/lasso_frame.h"
#include "pages/study/state_machine/lasso_stroke_preview.h"
#include "pages/study/state_machine/lasso_style_edit.h"
#include "toolkit/async/shared_task.h"

#include <map>
#include <memory>
#include <optional>
#include <set>

// The gesture of a lasso in one viewport.
enum class LassoState { none, lassoSelecting, draggingSelection, resizingSelection, rotatingSelection, textEditing };

// What the lasso keeps for one viewport: its gesture, its selection and
// the selection's frame. The start frame is the frame when the running
// move, resize or rotation began; outside a gesture it equals the frame.
struct LassoToolData {
  std::map<qint64, LassoStrokePreview> strokePreviews;
  LassoState state = LassoState::none;
  std::set<int> activePointers;
  std::optional<int> trackedPointer;
  bool multiPointerCancelled = false;
  bool lockedLayerNotified = false;
  bool toolbarShownAtDown = false;
  bool panEnabledForGesture = false;
  LassoDrawObject selection;
  // The stored counterparts of the selection, hidden while it shows.
  LassoStoredItems hidden;
  bool selectionDirty = false;
  std::optional<tk::SharedTask<bool>> pendingSave;
  bool finishing = false;
  std::shared_ptr<DrawPath> lassoPath;
  std::optional<ResizeHandle> activeHandle;
  LassoFrame frame;
  int selectionPageNumber = 0;
  LassoFrame startFrame;
  std::optional<QPointF> dragStartPoint;
  LassoStyleEdit style;

  void takeStartSnapshot() { startFrame = frame; }
  void clearStrokePreviews() { strokePreviews.clear(); }
  bool isTransforming() const {
    return state == LassoState::draggingSelection || state == LassoState::resizingSelection ||
           state == LassoState::rotatingSelection;
  }
};
