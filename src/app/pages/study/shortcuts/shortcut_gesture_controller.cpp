/*
 * Turns shortcut actions into calls on the page tool, draw, canvas, command, beautify and document
 * controllers. Bindings enter through executeActionAsync, and finger taps through
 * handleGestureAsync, which ends in the same call. Tool switches work on snapshots: _captureTools
 * reads the present tools, and _applySnapshotAsync puts a snapshot in place with _applying raised,
 * so that the listeners from onInit ignore the change. onClose must undo onInit, since those
 * listeners hold a plain pointer to the controller.
 */
#include "pages/study/shortcuts/shortcut_gesture_controller.h"

#include "controllers/document_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "controllers/realtime_beautify_controller.h"
#include "middlewares/local_storage.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/state_machine/tool_add_picture.h"
#include "pages/study/state_machine/tool_add_tage.h"
#include "pages/study/state_machine/tool_add_text.h"
#include "pages/study/state_machine/tool_auto_extract.h"
#include "pages/study/state_machine/tool_draw.h"
#include "pages/study/state_machine/tool_laser_pointer.h"
#include "pages/study/state_machine/tool_lasso.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"

#include <algorithm>
#include <typeinfo>

namespace {

using Kind = StudyDetailToolSnapshot::Kind;

// Sets a new page tool of class T unless the current one is exactly a T.
template <typename T>
void ensurePageTool(PdfToolController& tools) {
  // The exact type is compared, so a tool of a class derived from T is replaced as well. A tool
  // that is already a T stays as it is and keeps its state.
  const ToolBase* current = tools.currentTool.value().get();
  if (!current || typeid(*current) != typeid(T)) tools.setNewTool(std::make_shared<T>());
}

// Clears the flag on every way out of a snapshot's application.
class ApplyingScope {
 public:
  // Held in a coroutine's frame, the guard keeps the flag raised across every co_await until the
  // coroutine finishes or throws.
  explicit ApplyingScope(bool& applying) : _applying(applying) { _applying = true; }
  ~ApplyingScope() { _applying = false; }

 private:
  bool& _applying;
};

}  // namespace

ShortcutGestureController::ShortcutGestureController(Collaborators collaborators) : _tools(std::move(collaborators)) {}

std::shared_ptr<ShortcutGestureController> ShortcutGestureController::fromContainer() {
  tk::Container& container = tk::Container::instance();
  return std::make_shared<ShortcutGestureController>(Collaborators{
      .pageTools = container.find<PdfToolController>(),
      .draw = container.find<DrawController>(),
      .canvas = container.find<InfiniteCanvasController>(),
      .commands = container.find<CommandManager>(),
      .beautify = container.find<RealtimeBeautifyController>()});
}

void ShortcutGestureController::onInit() {
  // The load may outlast the controller, so it holds only a weak pointer and drops the settings if
  // the controller is gone. The pointer is a parameter rather than a capture because the lambda
  // object dies at the end of this statement, while parameters are copied into the coroutine's
  // frame. weak_from_this needs the controller to be owned by a shared_ptr, so this cannot run
  // from the constructor.
  tk::detach(
      [](std::weak_ptr<ShortcutGestureController> weak) -> QCoro::Task<> {
        const ShortcutGestureSettings settings = co_await LocalStorage::getShortcutGestureSettingsAsync();
        if (const auto self = weak.lock()) self->shortcutGestureSettings.set(settings);
      }(weak_from_this()),
      QStringLiteral("loading the finger-gesture settings"));
  _tools.pageTools->addToolChangeListener(this, QStringLiteral("shortcutGestures"),
                                          [this](const auto&, const auto&) { _rememberOrdinaryTool(); });
  _watchers.push_back(_tools.draw->currentTool.subscribe([this](DrawToolType) { _rememberOrdinaryTool(); }));
  _watchers.push_back(_tools.draw->selectedPenBoxId.subscribe([this](const auto&) { _rememberOrdinaryTool(); }));
  _watchers.push_back(_tools.canvas->currentTool.subscribe([this](InfiniteCanvasToolType) { _rememberOrdinaryTool(); }));
}

void ShortcutGestureController::onClose() {
  _tools.pageTools->removeToolChangeListener(this, QStringLiteral("shortcutGestures"));
  _watchers.clear();
}

QCoro::Task<> ShortcutGestureController::executeActionAsync(ShortcutGestureAction action, QString source) {
  // Keeps the controller alive while the action is suspended, even if its other owners let go.
  const auto self = shared_from_this();
  switch (action) {
    case ShortcutGestureAction::none:
      co_return;
    case ShortcutGestureAction::toggleEraser:
    case ShortcutGestureAction::toggleTape:
    case ShortcutGestureAction::toggleLasso:
      co_await _handleTemporaryToolActionAsync(std::move(source), action);
      co_return;
    default:
      co_await _executeOneShotActionAsync(action);
  }
}

QCoro::Task<> ShortcutGestureController::handleGestureAsync(ShortcutGestureKind kind) {
  const auto self = shared_from_this();
  shortcutGestureSettings.set(co_await LocalStorage::getShortcutGestureSettingsAsync());
  const QString name = kind == ShortcutGestureKind::twoFingerTap ? QStringLiteral("twoFingerTap")
                                                                  : QStringLiteral("threeFingerTap");
  co_await executeActionAsync(shortcutGestureSettings.value().actionOf(kind), QStringLiteral("gesture:") + name);
}

QCoro::Task<> ShortcutGestureController::_handleTemporaryToolActionAsync(QString source, ShortcutGestureAction action) {
  // The same source and action again end the temporary tool. With a pen in use,
  // "gesture:twoFingerTap" with toggleEraser first stores the pen and shows the eraser; the second
  // tap comes here and brings the pen back.
  if (_temporarySource == source && _temporaryAction == action && _restoreSnapshot) {
    // Copied out before the reset destroys it. The three fields are emptied before the switch
    // starts, so a trigger that arrives while it is suspended begins a new temporary tool.
    const StudyDetailToolSnapshot restore = *_restoreSnapshot;
    _restoreSnapshot.reset();
    _temporarySource.reset();
    _temporaryAction.reset();
    co_await _applySnapshotAsync(restore);
    co_return;
  }
  // An earlier snapshot is kept when one temporary tool replaces another. From a pen, trigger A to
  // the eraser and then trigger B to the lasso still leaves the pen stored, so B again returns to
  // the pen and not to the eraser.
  if (!_restoreSnapshot) _restoreSnapshot = _captureTools();
  _temporarySource = std::move(source);
  _temporaryAction = action;
  co_await _applySnapshotAsync(action == ShortcutGestureAction::toggleEraser ? StudyDetailToolSnapshot::eraser()
                               : action == ShortcutGestureAction::toggleTape ? StudyDetailToolSnapshot::tape()
                                                                             : StudyDetailToolSnapshot::lasso());
}

QCoro::Task<> ShortcutGestureController::_executeOneShotActionAsync(ShortcutGestureAction action) {
  // These actions need no document controller, so they are settled before the lookup below and
  // still work when there is none.
  switch (action) {
    case ShortcutGestureAction::togglePreviousTool:
      // Empty until the user has changed between two different tools, and then the action does
      // nothing.
      if (_previousOrdinaryTool) co_await _applySnapshotAsync(*_previousOrdinaryTool);
      co_return;
    case ShortcutGestureAction::enableRealtimeBeautify:
      co_await _tools.beautify->setEnabledAsync(!_tools.beautify->enabled.value());
      co_return;
    case ShortcutGestureAction::undo:
      co_await _tools.commands->commandUndoAsync();
      co_return;
    case ShortcutGestureAction::redo:
      co_await _tools.commands->commandRedoAsync();
      co_return;
    default:
      break;
  }
  // The document controller is looked up now: a missing one fails the action.
  const auto documents = tk::Container::instance().find<DocumentController>();
  switch (action) {
    case ShortcutGestureAction::documentPullUp:
      co_await documents->pullActiveDocumentAsync(true);
      break;
    case ShortcutGestureAction::documentPullDown:
      co_await documents->pullActiveDocumentAsync(false);
      break;
    case ShortcutGestureAction::documentZoomIn:
      co_await documents->zoomInActiveDocumentAsync();
      break;
    case ShortcutGestureAction::documentZoomOut:
      co_await documents->zoomOutActiveDocumentAsync();
      break;
    default:
      break;
  }
}

// Reads all four values together, since the page tool, the draw tool, the canvas tool and the
// selected pen each live in their own observable and change one at a time.
StudyDetailToolSnapshot ShortcutGestureController::_captureTools() const {
  return StudyDetailToolSnapshot::capture(_tools.canvas->currentTool.value(), _tools.draw->currentTool.value(),
                                          _tools.pageTools->currentTool.value(), _tools.draw->selectedPenBoxId.value());
}

QCoro::Task<> ShortcutGestureController::_applySnapshotAsync(StudyDetailToolSnapshot snapshot) {
  const auto self = shared_from_this();
  // Has to come before the first switch below, as each one can notify _rememberOrdinaryTool, which
  // would take the temporary tool for the user's choice and clear the snapshot to return to.
  ApplyingScope applying(_applying);
  PdfToolController& pageTools = *_tools.pageTools;
  switch (snapshot.kind) {
    case Kind::autoExtract:
      ensurePageTool<ToolAutoExtract>(pageTools);
      _setCanvasTool(snapshot.canvasTool.value_or(InfiniteCanvasToolType::autoExtract));
      break;
    case Kind::draw:
      co_await _applyDrawSnapshotAsync(snapshot);
      break;
    case Kind::text:
      ensurePageTool<ToolAddText>(pageTools);
      _setCanvasTool(InfiniteCanvasToolType::text);
      break;
    case Kind::picture:
      ensurePageTool<ToolAddPicture>(pageTools);
      _setCanvasTool(InfiniteCanvasToolType::picture);
      break;
    case Kind::tape:
      ensurePageTool<ToolAddTage>(pageTools);
      _setCanvasTool(InfiniteCanvasToolType::tape);
      break;
    case Kind::lasso:
      ensurePageTool<ToolLasso>(pageTools);
      _setCanvasTool(InfiniteCanvasToolType::lasso);
      break;
    case Kind::laserPointer:
      ensurePageTool<ToolLaserPointer>(pageTools);
      _setCanvasTool(InfiniteCanvasToolType::laserPointer);
      break;
  }
}

// The reference stays valid across the awaits because the snapshot lives in the frame of
// _applySnapshotAsync, which waits for this to finish.
QCoro::Task<> ShortcutGestureController::_applyDrawSnapshotAsync(const StudyDetailToolSnapshot& snapshot) {
  ensurePageTool<ToolDraw>(*_tools.pageTools);
  DrawController& draw = *_tools.draw;
  const auto& pens = draw.penBoxPens.value();
  // The pen may have been removed from the box since the snapshot was taken. In that case the
  // stored draw tool is selected instead, if there is one.
  const bool penExists = snapshot.penBoxPenId && std::any_of(pens.begin(), pens.end(), [&](const PenBoxPen& pen) {
                           return pen.id == *snapshot.penBoxPenId;
                         });
  if (penExists) {
    co_await draw.selectPenBoxPenAsync(*snapshot.penBoxPenId);
  } else if (snapshot.drawTool) {
    co_await draw.setCurrentToolAsync(*snapshot.drawTool, true);
  }
  // The stored canvas tool wins; otherwise one is derived from the draw tool. If that gives
  // nothing either, _setCanvasTool leaves the canvas as it is.
  _setCanvasTool(snapshot.canvasTool ? snapshot.canvasTool : canvasToolFromDrawTool(snapshot.drawTool));
}

void ShortcutGestureController::_setCanvasTool(std::optional<InfiniteCanvasToolType> tool) {
  if (tool) _tools.canvas->setCurrentTool(*tool);
}

void ShortcutGestureController::_rememberOrdinaryTool() {
  if (_applying) return;
  const StudyDetailToolSnapshot capture = _captureTools();
  // One choice can notify several listeners, and equal captures must not push the previous tool
  // out. Going from a pen to the lasso makes the pen the previous tool; a second notice with the
  // same lasso capture changes nothing.
  if (capture != _currentOrdinaryTool) {
    _previousOrdinaryTool = _currentOrdinaryTool;
    _currentOrdinaryTool = capture;
  }
  // A tool change from outside ends the temporary tool even when the capture is equal, so the next
  // press of its trigger starts afresh instead of restoring an outdated tool.
  _restoreSnapshot.reset();
  _temporarySource.reset();
  _temporaryAction.reset();
}
