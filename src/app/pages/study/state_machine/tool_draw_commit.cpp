#include "controllers/draw_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/tool_draw.h"
#include "toolkit/async/detach.h"
#include "utils/drawing_input_policy.h"

#include <QDebug>

#include <chrono>

namespace {

qint64 millisecondsOf(std::chrono::microseconds time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

}  // namespace

void ToolDraw::pointerUp(QWidget*, const DrawingPointerEvent& event, const StudySet&, const QString&,
                         PdfViewerController& controller, int viewportIndex) {
  const auto found = _viewports.find(viewportIndex);
  if (found == _viewports.end()) return;
  ToolDrawViewport& record = *found->second;
  if (record.activePointer != event.pointerId) return;
  record.resetPredictionIdleState();
  _cancelPressureEraserHold();
  controller.setEnablePan(true);
  if (_isErasing(record)) {
    record.eraserPosition.reset();
    record.activePointer.reset();
    record.erasingWithStylusEnd = false;
    tk::detach(_flushEraserChangesAsync(viewportIndex), QStringLiteral("storing an erasing gesture"));
    _restoreToolAfterAutoSwitch();
    _requestLiveStrokeRefresh(record);
    return;
  }
  const DrawMode mode = _drawController->drawMode.value();
  const bool isTap = _pointerDownPosition &&
                     DrawingInputPolicy::isTapGesture(*_pointerDownPosition, millisecondsOf(_pointerDownTime),
                                                      event.kind, millisecondsOf(event.timestamp),
                                                      event.globalPosition);
  if (DrawingInputPolicy::shouldCommitStrokeOnPointerUp(mode, isTap, event.kind))
    _commitTempPath(record, controller.currentZoom());
  else
    record.dropLiveStroke();
  record.clearStraightLineState();
  record.activePointer.reset();
  controller.pdfDrawRefresh();
  _requestLiveStrokeRefresh(record);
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
