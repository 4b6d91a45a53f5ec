#include "controllers/draw_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/tool_draw.h"
#include "pages/study/state_machine/tool_hyper_link_preview.h"
#include "pages/study/state_machine/tool_lasso.h"
#include "toolkit/async/detach.h"
#include "utils/drawing_input_policy.h"

#include <QDebug>

#include <chrono>

namespace {

qint64 millisecondsOf(std::chrono::microseconds time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

}  // namespace

void ToolDraw::pointerUp(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                         const QString& filePathName, PdfViewerController& controller, int viewportIndex) {
  if (_hasTapeSelectionForViewport(viewportIndex)) {
    _tapeSelectionTool->pointerUp(context, event, studySet, filePathName, controller, viewportIndex);
    return;
  }
  const auto found = _viewports.find(viewportIndex);
  if (found == _viewports.end()) return;
  ToolDrawViewport& record = *found->second;
  if (record.activePointer && record.activePointer != event.pointerId) return;
  record.resetPredictionIdleState();
  _cancelPressureEraserHold();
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
  _handleTap(context, event, filePathName, controller, viewportIndex, targets);
}

bool ToolDraw::_checkIsClick(const DrawingPointerEvent& up) const {
  return _tapDownPosition && _tapDownPointer == up.pointerId &&
         DrawingInputPolicy::isTapGesture(*_tapDownPosition, millisecondsOf(_tapDownTime), up.kind,
                                          millisecondsOf(up.timestamp), up.globalPosition);
}

ToolDraw::TapTargets ToolDraw::_tapTargetsOf(const DrawingPointerEvent& up, const QString& filePathName,
                                             PdfViewerController& viewer) {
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
    tk::detach(_flushEraserChangesAsync(viewportIndex), QStringLiteral("storing an erasing gesture"));
    _restoreToolAfterAutoSwitch();
    _requestLiveStrokeRefresh(record);
    return;
  }
  const DrawToolType tool = _drawController->currentTool.value();
  const bool mayStrike = (tool == DrawToolType::pen || tool == DrawToolType::ballPointPen) && !record.straightLineActive;
  const bool struck = mayStrike && _tryHandleStrikeDeleteGesture(viewer, record);
  if (!struck &&
      DrawingInputPolicy::shouldCommitStrokeOnPointerUp(_drawController->drawMode.value(), _checkIsClick(up), up.kind))
    _commitTempPath(record, viewer.currentZoom());
  else
    record.dropLiveStroke();
  record.clearStraightLineState();
  record.activePointer.reset();
  viewer.pdfDrawRefresh();
  _requestLiveStrokeRefresh(record);
}

// In this order: a tape under the finger of the pen, a link's preview, a
// tape's cover under the finger of the eraser.
void ToolDraw::_handleTap(QWidget* context, const DrawingPointerEvent& up, const QString& filePathName,
                          PdfViewerController& viewer, int viewportIndex, const TapTargets& targets) {
  if (targets.penTape) {
    _ensureTapeSelectionTool().selectSingleTapeFromTap(context, filePathName, up.globalPosition, viewportIndex, viewer);
    return;
  }
  if (!supportsInjectedSingleSelection() || !targets.isClick) return;
  if (_drawsStrokes() && _hyperLinkPreview->handleTapIfHyperLink(context, filePathName, up.globalPosition, viewer))
    return;
  if (targets.eraserTape)
    tk::detach(_togglePdfTapeVisualAsync(*targets.eraserTape), QStringLiteral("covering or revealing a tape"));
}

// The stroke shows from the tool's copy at once; the store writes it when
// the command's turn comes.
void ToolDraw::_commitTempPath(ToolDrawViewport& record, double zoom) {
  if (!record.tempPath) return;
  const StrokePointList& live = *record.livePoints;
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
    _releaseTilesUnder({stroke});
    _pendingStrokes[stroke->id] = stroke;
    tk::detach(_storeStrokeAsync(stroke, record.context), QStringLiteral("storing a pen stroke"));
  }
  record.dropLiveStroke();
}

// A stroke whose command fails leaves the page again and the user is told:
// it must not look stored when it is not.
QCoro::Task<void> ToolDraw::_storeStrokeAsync(std::shared_ptr<DrawPath> stroke, QPointer<QWidget> context) {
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
  documentStrokes(stroke->filePathName).remove(stroke->pageNumber, stroke->id);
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

void ToolDraw::_dropGesture(ToolDrawViewport& record) {
  record.lockedLayerNoticeShown = false;
  record.dropLiveStroke();
  record.eraserPosition.reset();
  record.activePointer.reset();
  record.erasingWithStylusEnd = false;
  record.resetPredictionIdleState();
  record.clearStraightLineState();
  _requestLiveStrokeRefresh(record);
}
