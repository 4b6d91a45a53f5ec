/*
 * Ends pen and eraser gestures. A lift is handed to the tape selection, then to a running object
 * transform; otherwise it ends the stroke or erasing of its viewport's record and may then count
 * as a tap that selects something. A finished stroke goes into the document's stroke copy and the
 * tiles first and to the command manager after, and is taken out again when storing fails. Tap
 * detection relies on the position, time and pointer noted at the press. A cancelled pointer drops
 * its live stroke but still stores what it erased.
 */
#include "controllers/draw_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/realtime_beautify_controller.h"
#include "models/text_or_picture_ex.h"
#include "base/registered_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/tool_draw.h"
#include "pages/study/state_machine/tool_hyper_link_preview.h"
#include "pages/study/state_machine/tool_lasso.h"
#include "pages/study/state_machine/tool_single_draw_object_transform.h"
#include "toolkit/async/detach.h"
#include "utils/drawing_input_policy.h"

#include <QDebug>

#include <chrono>

namespace {

// Rounds towards zero, so 1,999 µs become 1 ms; press and lift times both pass through here before
// the tap test.
qint64 millisecondsOf(std::chrono::microseconds time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

}  // namespace

void ToolDraw::pointerUp(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                         const QString& filePathName, PdfViewerController& controller, int viewportIndex) {
  // Whoever owns the gesture takes the lift whole; without these returns the same lift would also
  // end a stroke or tap the page.
  if (_hasTapeSelectionForViewport(viewportIndex)) {
    _tapeSelectionTool->pointerUp(context, event, studySet, filePathName, controller, viewportIndex);
    return;
  }
  if (_isTransformingObject()) {
    _objectTool->pointerUp(context, event, studySet, filePathName, controller, viewportIndex);
    return;
  }
  const auto found = _viewports.find(viewportIndex);
  if (found == _viewports.end()) return;
  ToolDrawViewport& record = *found->second;
  // A lift from a second pointer must not end the active one's gesture. A record with no active
  // pointer lets the lift through, so it can still count as a tap.
  if (record.activePointer && record.activePointer != event.pointerId) return;
  record.resetPredictionIdleState();
  _cancelPressureEraserHold();
  // Worked out before _endGesture, because a tape under the tap decides whether that call happens
  // at all: a tap on a tape must not commit a dot of ink there.
  const TapTargets targets = _tapTargetsOf(event, filePathName, controller);
  const DrawMode mode = _drawController->drawMode.value();
  if (_shouldHandleDrawGesture(event.kind) && !targets.eraserTape && !targets.penTape) {
    _endGesture(event, controller, record, viewportIndex);
    // A stylus in stylus mode writes; it never taps.
    if (DrawingInputPolicy::shouldPrioritizeStylusWriting(mode, event.kind)) return;
  }
  const bool fingerEraserTouch = _drawController->currentTool.value() == DrawToolType::eraser &&
                                 mode == DrawMode::finger && event.kind == PointerKind::touch;
  if (fingerEraserTouch || !context) return;
  _handleTap(context, event, studySet, filePathName, controller, viewportIndex, targets);
}

// A click needs a noted press by the same pointer; a lift without one is no click, whatever its
// distance or duration. The optional position is tested first because the tap test dereferences
// it.
bool ToolDraw::_checkIsClick(const DrawingPointerEvent& up) const {
  return _tapDownPosition && _tapDownPointer == up.pointerId &&
         DrawingInputPolicy::isTapGesture(*_tapDownPosition, millisecondsOf(_tapDownTime), up.kind,
                                          millisecondsOf(up.timestamp), up.globalPosition);
}

ToolDraw::TapTargets ToolDraw::_tapTargetsOf(const DrawingPointerEvent& up, const QString& filePathName,
                                             PdfViewerController& viewer) {
  // At most one of the two tapes gets filled: eraserTape for the eraser in stylus mode, penTape
  // for tools that draw strokes. A stylus tap or a finger drag leaves both empty, so pointerUp
  // treats it as an ordinary lift.
  TapTargets targets{.isClick = _checkIsClick(up)};
  if (!targets.isClick || up.kind != PointerKind::touch) return targets;
  const DrawToolType tool = _drawController->currentTool.value();
  const bool eraserInStylusMode =
      tool == DrawToolType::eraser && _drawController->drawMode.value() == DrawMode::stylus;
  if (!eraserInStylusMode && !_drawsStrokes()) return targets;
  std::optional<Tape> tape = _getPdfTapeAtClick(filePathName, up.globalPosition, viewer);
  (eraserInStylusMode ? targets.eraserTape : targets.penTape) = std::move(tape);
  return targets;
}

void ToolDraw::_endGesture(const DrawingPointerEvent& up, PdfViewerController& viewer, ToolDrawViewport& record,
                           int viewportIndex) {
  viewer.setEnablePan(true);
  if (_isErasing(record)) {
    record.eraserPosition.reset();
    record.activePointer.reset();
    record.erasingWithStylusEnd = false;
    // QCoro tasks start at once, so the flush moves the erased strokes out of the record before
    // this call returns, and the next gesture starts with empty lists.
    tk::detach(_flushEraserChangesAsync(viewportIndex), QStringLiteral("storing an erasing gesture"));
    _restoreToolAfterAutoSwitch();
    _requestLiveStrokeRefresh(record);
    return;
  }
  const DrawToolType tool = _drawController->currentTool.value();
  const bool mayStrike = (tool == DrawToolType::pen || tool == DrawToolType::ballPointPen) && !record.straightLineActive;
  // A recognised strike is a deletion, not ink: it skips the commit and ends in dropLiveStroke. An
  // active straight line is not tested for it.
  const bool struck = mayStrike && _tryHandleStrikeDeleteGesture(viewer, record);
  if (!struck &&
      DrawingInputPolicy::shouldCommitStrokeOnPointerUp(_drawController->drawMode.value(), _checkIsClick(up), up.kind))
    _commitTempPath(record, viewer.currentZoom());
  else
    record.dropLiveStroke();
  // Only after the commit, since _commitTempPath reads straightLineActive to decide whether to
  // rebuild the points as a line.
  record.clearStraightLineState();
  record.activePointer.reset();
  _notifyRealtimeWritingEnded(record);
  viewer.pdfDrawRefresh();
  _requestLiveStrokeRefresh(record);
}

// In this order: a tape under the finger of the pen, a link's preview, a
// card content under the eraser, a tape's cover under the finger of the
// eraser, the text box or picture under the tap.
void ToolDraw::_handleTap(QWidget* context, const DrawingPointerEvent& up, const StudySet& studySet,
                          const QString& filePathName, PdfViewerController& viewer, int viewportIndex,
                          const TapTargets& targets) {
  if (targets.penTape) {
    if (_objectTool) _clearSelectedObject(viewer);
    _ensureTapeSelectionTool().selectSingleTapeFromTap(context, filePathName, up.globalPosition, viewportIndex, viewer);
    return;
  }
  // Only a click goes on from here; a drag that ends over a link or picture must not open or
  // select it.
  if (!supportsInjectedSingleSelection() || !targets.isClick) return;
  if (_drawsStrokes() && _hyperLinkPreview->handleTapIfHyperLink(context, filePathName, up.globalPosition, viewer))
    return;
  const bool erasing = _drawController->currentTool.value() == DrawToolType::eraser;
  if (erasing && _selectCardContentAt(up.globalPosition, filePathName, viewer)) return;
  if (targets.eraserTape) {
    tk::detach(_togglePdfTapeVisualAsync(*targets.eraserTape), QStringLiteral("covering or revealing a tape"));
    return;
  }
  _selectObjectAt(context, up.globalPosition, studySet, filePathName, viewer);
}

// The card's own tool bar belongs to the extraction tools; the page marks
// the picked content.
bool ToolDraw::_selectCardContentAt(QPointF global, const QString& filePathName, PdfViewerController& viewer) {
  const auto cards = registeredController<PdfCardController>();
  const auto hit = cards ? cards->hitTestCardContent(filePathName, global, viewer) : std::nullopt;
  if (!hit) return false;
  if (_objectTool) _clearSelectedObject(viewer);
  cards->setSelection(hit->card, hit->content);
  viewer.invalidate();
  return true;
}

// Creates the object tool on first need and calls entry() once, at creation; later calls reuse it.
// Until then _objectTool is null, which is why the other methods test it first.
ToolSingleDrawObjectTransform& ToolDraw::_ensureObjectTool() {
  if (!_objectTool) {
    _objectTool = std::make_shared<ToolSingleDrawObjectTransform>();
    _objectTool->entry();
  }
  return *_objectTool;
}

void ToolDraw::_selectObjectAt(QWidget* context, QPointF global, const StudySet& studySet,
                               const QString& filePathName, PdfViewerController& viewer) {
  ToolSingleDrawObjectTransform& objects = _ensureObjectTool();
  if (const auto object = objects.getSingleObjectAtClick(global, viewer, filePathName)) {
    objects.selectObject(object, studySet, viewer);
    viewer.pdfDrawRefresh();
    if (context) objects.showSelectionToolbarIfNeeded(context, global, filePathName, viewer);
    return;
  }
  if (objects.selectedObjectCopy) _clearSelectedObject(viewer);
}

void ToolDraw::_clearSelectedObject(PdfViewerController& viewer) {
  if (!_objectTool || !_objectTool->selectedObjectCopy) return;
  _objectTool->clearSelectedObject(&viewer);
  viewer.pdfDrawRefresh();
}

bool ToolDraw::_objectTakesPress(const DrawingPointerEvent& down, const QString& filePathName,
                                 PdfViewerController& viewer) {
  if (!_objectTool || !_objectTool->selectedObjectCopy || !supportsInjectedSingleSelection()) return false;
  // The path is compared first, so a press in another document is not tested against this object.
  // A press off the object ends the selection and answers false.
  const bool onIt = _objectTool->selectedObjectCopy->textOrPictureInfo.filePathName == filePathName &&
                    _objectTool->isPointDownOnDrawobjectSelected(down.globalPosition, viewer) !=
                        SingleObjectClickType::none;
  if (!onIt) _clearSelectedObject(viewer);
  return onIt;
}

bool ToolDraw::_isTransformingObject() const {
  return _objectTool && _objectTool->transformState != SingleObjectTransformState::none;
}

std::shared_ptr<TextOrPictureEx> ToolDraw::selectedObject() const {
  return _objectTool ? _objectTool->selectedObject : nullptr;
}

void ToolDraw::injectSingleSelection(const StudySet& studySet, int viewportIndex, PdfViewerController& controller,
                                     std::shared_ptr<TextOrPictureEx> object) {
  if (!supportsInjectedSingleSelection()) return;
  // An open tape selection has to go first: pointerUp asks it before the object tool, so it would
  // take the lifts meant for the injected object.
  if (_hasTapeSelectionForViewport(viewportIndex)) _tapeSelectionTool->clearSelectionState(controller, viewportIndex);
  if (const auto found = _viewports.find(viewportIndex); found != _viewports.end()) {
    found->second->reset();
    _requestLiveStrokeRefresh(*found->second);
  }
  _ensureObjectTool().selectObject(std::move(object), studySet, controller);
}

// The stroke shows from the tool's copy at once; the store writes it when
// the command's turn comes.
void ToolDraw::_commitTempPath(ToolDrawViewport& record, double zoom) {
  if (!record.tempPath) return;
  const StrokePointList& live = *record.livePoints;
  // A line is rebuilt from the first and last live points only, and only below algorithm version
  // 2. Version 2 and above keep the live points, as does a lone point: with live.size() at 1 there
  // is no second end to draw to.
  const bool buildLine = record.straightLineActive && record.tempPath->strokeAlgorithmVersion < 2 && live.size() > 1;
  const DrawPath::Points points =
      buildLine ? StrokePointList::make(StraightLineHelper::buildPoints(QPointF(live.back().x, live.back().y),
                                                                        QPointF(live.front().x, live.front().y), zoom))
                : StrokePointList::make(live.points());
  if (!points->empty()) {
    const QRectF box = points->extent().box;
    auto stroke = std::make_shared<DrawPath>(
        record.tempPath->copyWith({.points = points, .width = box.width(), .height = box.height()}));
    documentStrokes(stroke->filePathName).append(stroke);
    _addToTiles(stroke);
    // Entered before the store starts: with no command manager _storeStrokeAsync runs to its end
    // within the call and erases this entry, so adding it afterwards would leave it behind.
    _pendingStrokes[stroke->id] = stroke;
    tk::detach(_storeStrokeAsync(stroke, record.context), QStringLiteral("storing a pen stroke"));
  }
  record.dropLiveStroke();
}

// A stroke whose command fails leaves the page again and the user is told:
// it must not look stored when it is not.
QCoro::Task<void> ToolDraw::_storeStrokeAsync(std::shared_ptr<DrawPath> stroke, QPointer<QWidget> context) {
  // Keeps the tool alive while the command is awaited, as its members are used afterwards. The
  // context is a QPointer for a like reason: a widget destroyed meanwhile reads as null instead of
  // dangling.
  const auto self = shared_from_this();
  bool stored = false;
  try {
    stored = _commandManager && co_await _commandManager->commandAddDrawPathAsync({stroke});
  } catch (const std::exception& error) {
    qWarning().noquote() << "[ToolDraw] storing a stroke failed:" << error.what();
  }
  _pendingStrokes.erase(stroke->id);
  if (stored) co_return;
  qWarning().noquote() << "[ToolDraw] stroke not stored; removed from the page: id=" << stroke->id;
  // Goes by id on the stroke's page, so it also finds an object that has replaced this very one in
  // the meantime.
  documentStrokes(stroke->filePathName).remove({stroke});
  _releaseTilesUnder({stroke});
  for (const auto& [index, record] : _viewports)
    if (record->filePathName == stroke->filePathName) _repaintViewer(*record);
  if (showNotice) showNotice(context.data(), strokeSaveFailedMessage);
}

void ToolDraw::pointerCancel(const DrawingPointerEvent& event) {
  if (_hasTapeSelectionForAnyViewport()) {
    _tapeSelectionTool->pointerCancel(event);
    return;
  }
  if (_isTransformingObject()) {
    _objectTool->pointerCancel(event);
    return;
  }
  _cancelPressureEraserHold();
  _restoreToolAfterAutoSwitch();
  for (auto& [index, record] : _viewports) {
    if (record->activePointer != event.pointerId) continue;
    _dropGesture(*record);
    // What the gesture erased is on the page: it is stored like a finished
    // gesture rather than shown and lost.
    tk::detach(_flushEraserChangesAsync(index), QStringLiteral("storing a cancelled erasing gesture"));
  }
}

void ToolDraw::_notifyRealtimeWritingStarted(ToolDrawViewport& record) {
  if (_drawController->currentTool.value() == DrawToolType::pencil) return;
  const auto realtime = registeredController<RealtimeBeautifyController>();
  if (!realtime) return;
  realtime->notifyWritingStarted(record.filePathName);
  // Remembered so that the end is reported for the same document, and only if a start was; a
  // change of tool in between does not matter.
  record.realtimeWritingScope = record.filePathName;
}

void ToolDraw::_notifyRealtimeWritingEnded(ToolDrawViewport& record) {
  // Taking the scope out makes the report happen once: a second call, or one after a pencil
  // stroke, finds nothing and returns.
  const auto scope = std::exchange(record.realtimeWritingScope, std::nullopt);
  if (!scope) return;
  if (const auto realtime = registeredController<RealtimeBeautifyController>()) realtime->notifyWritingEnded(*scope);
}

// Forgets the gesture without committing its stroke. The pending deleted and added strokes stay in
// the record, since pointerCancel flushes them right after.
void ToolDraw::_dropGesture(ToolDrawViewport& record) {
  _notifyRealtimeWritingEnded(record);
  record.lockedLayerNoticeShown = false;
  record.dropLiveStroke();
  record.eraserPosition.reset();
  record.activePointer.reset();
  record.erasingWithStylusEnd = false;
  record.resetPredictionIdleState();
  record.clearStraightLineState();
  _requestLiveStrokeRefresh(record);
}
