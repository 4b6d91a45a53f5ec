#pragma once

#include "models/shortcut_gesture_action.h"
#include "models/shortcut_gesture_kind.h"
#include "models/shortcut_gesture_settings.h"
#include "pages/study/shortcuts/study_detail_tool_snapshot.h"
#include "toolkit/rx/rx.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class CommandManager;
class DrawController;
class InfiniteCanvasController;
class PdfToolController;
class RealtimeBeautifyController;

// Carries out the shortcut actions on the study workspace: temporary
// eraser, tape and lasso that the same trigger switches back, the user's
// previous tool, realtime beautification, undo and redo, and moving or
// zooming the active document. It follows the user's own tool choices to
// know the tool to return to; its own switches are not remembered.
class ShortcutGestureController : public std::enable_shared_from_this<ShortcutGestureController> {
 public:
  struct Collaborators {
    std::shared_ptr<PdfToolController> pageTools;
    std::shared_ptr<DrawController> draw;
    std::shared_ptr<InfiniteCanvasController> canvas;
    std::shared_ptr<CommandManager> commands;
    std::shared_ptr<RealtimeBeautifyController> beautify;
  };

  explicit ShortcutGestureController(Collaborators collaborators);
  virtual ~ShortcutGestureController() = default;
  // Finds the collaborators in the container.
  static std::shared_ptr<ShortcutGestureController> fromContainer();

  tk::Rx<ShortcutGestureSettings> shortcutGestureSettings;

  // Virtual, as the input scope's tests stand in for the whole controller.
  virtual void onInit();
  virtual void onClose();

  // source: "binding:<id>" or "gesture:<kind>"; the same source and action
  // again ends a temporary tool. Collaborators' errors pass on.
  virtual QCoro::Task<> executeActionAsync(ShortcutGestureAction action, QString source);
  // Reads the finger-gesture settings again first, so a change made in the
  // settings takes effect at the next tap.
  QCoro::Task<> handleGestureAsync(ShortcutGestureKind kind);

 private:
  QCoro::Task<> _handleTemporaryToolActionAsync(QString source, ShortcutGestureAction action);
  QCoro::Task<> _executeOneShotActionAsync(ShortcutGestureAction action);
  QCoro::Task<> _applySnapshotAsync(StudyDetailToolSnapshot snapshot);
  QCoro::Task<> _applyDrawSnapshotAsync(const StudyDetailToolSnapshot& snapshot);
  StudyDetailToolSnapshot _captureTools() const;
  void _rememberOrdinaryTool();
  void _setCanvasTool(std::optional<InfiniteCanvasToolType> tool);

  Collaborators _tools;
  std::optional<StudyDetailToolSnapshot> _currentOrdinaryTool;
  std::optional<StudyDetailToolSnapshot> _previousOrdinaryTool;
  std::optional<StudyDetailToolSnapshot> _restoreSnapshot;
  std::optional<QString> _temporarySource;
  std::optional<ShortcutGestureAction> _temporaryAction;
  bool _applying = false;
  std::vector<tk::Subscription> _watchers;
};
