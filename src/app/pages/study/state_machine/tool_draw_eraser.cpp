/*
 * Erases on the page first and in the store later. Each eraser position takes tapes and strokes
 * off the page, puts the surviving pieces in and collects both in the viewport's record; the flush
 * after the gesture sends the collected lists as one group of commands, and a failure loads the
 * document again. The second half watches for a firm, still press, which switches to the eraser
 * for one gesture; the former tool is remembered and set again when the pointer lifts or is
 * cancelled.
 */
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/command/command_replace_draw_path.h"
#include "pages/command/command_replace_tape.h"
#include "pages/study/state_machine/pdf_page_geometry.h"
#include "pages/study/state_machine/stroke_eraser_cut.h"
#include "pages/study/state_machine/tool_draw.h"
#include "toolkit/async/detach.h"
#include "utils/drawing_input_policy.h"
#include "utils/stroke_bounds.h"
#include "utils/stylus_pressure_resolver.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <unordered_set>

// The setting is in millimetres, while strokes and pages are measured in points.
double ToolDraw::_eraserRadius() const {
  return _drawController->eraserSetting.eraserRadius.value() * pointsPerMillimetre;
}

void ToolDraw::_eraseAt(QPointF global, PdfViewerController& viewer, ToolDrawViewport& record) {
  const std::optional<QPointF> point = viewer.globalToDocument(global);
  if (!point) return;
  record.eraserPosition = point;
  if (_handleErasering(*point, viewer, record)) viewer.pdfDrawRefresh();
  // Asked for even when nothing was erased, because the eraser's position has changed; the page
  // itself is repainted only after a change.
  _requestLiveStrokeRefresh(record);
}

// Tapes first, then strokes.
bool ToolDraw::_handleErasering(QPointF point, PdfViewerController& viewer, ToolDrawViewport& record) {
  bool changed = _handlePdfTapeErasering(point, viewer, record);
  // The setting spares strokes only; tapes go through their own handling either way. The |= keeps
  // a tape hit from being forgotten when no stroke is touched.
  if (_drawController->eraserSetting.eraseHandwriting.value()) changed |= _eraseStrokesAt(point, viewer, record);
  if (changed) ++record.eraseRevision;
  return changed;
}

bool ToolDraw::_eraseStrokesAt(QPointF point, PdfViewerController& viewer, ToolDrawViewport& record) {
  const EraserSetting& setting = _drawController->eraserSetting;
  const double radius = _eraserRadius();
  const bool whole = setting.eraserMode.value() == EraserMode::whole;
  ToolDrawDocumentStrokes& copy = documentStrokes(record.filePathName);
  // In UTC, as strokes keep their times: every piece converts a local time,
  // and each conversion consults the time-zone files.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  bool changed = false;
  for (qint64 pageNumber : copy.pageNumbers()) {
    const std::optional<QPointF> origin = pdf_page_geometry::pageOriginInDocument(viewer, int(pageNumber));
    if (!origin) continue;
    // The square is only a coarse first choice, in page coordinates: for a point at (100, 250), an
    // origin of (0, 200) and a radius of 5 it spans (95, 45) to (105, 55). The exact reach is
    // tested stroke by stroke below.
    const QRectF square(point - *origin - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    DrawPathList taken;
    DrawPathList pieces;
    for (const auto& stroke : copy.query(pageNumber, square)) {
      if (_layerController && !_layerController->isLayerVisible(stroke->layerId)) continue;
      const QPointF strokeOrigin = *origin + QPointF(stroke->offsetXOfPage, stroke->offsetYOfPage);
      if (whole) {
        if (!stroke_eraser_cut::reachesAnyPoint(*stroke, strokeOrigin, point, radius)) continue;
        // Asked only after the eraser has reached the stroke, or a locked stroke merely nearby
        // would bring up the layer's hint.
        if (_skipsLockedLayer(stroke->layerId, record)) continue;
        taken.push_back(stroke);
        continue;
      }
      const auto runs = stroke_eraser_cut::survivingRuns(*stroke, strokeOrigin, point, radius);
      // No runs means the eraser missed, and the stroke stays untouched. An empty list of runs is
      // different: the stroke is taken and nothing takes its place.
      if (!runs || _skipsLockedLayer(stroke->layerId, record)) continue;
      taken.push_back(stroke);
      for (auto& piece : _piecesOf(*stroke, strokeOrigin, *runs, viewer, now)) pieces.push_back(std::move(piece));
    }
    changed |= _replaceOnPage(copy, taken, pieces, record);
  }
  return changed;
}

// The strokes were answered by the copy's query, so they are on the page.
bool ToolDraw::_replaceOnPage(ToolDrawDocumentStrokes& copy, const DrawPathList& taken, const DrawPathList& pieces,
                              ToolDrawViewport& record) {
  if (taken.empty()) return false;
  copy.remove(taken);
  // The record keeps the net result of the gesture. When a stored stroke S is cut into A and B, S
  // goes to deletePaths and A, B to addPaths. When A is then cut down to C, A leaves addPaths and
  // C joins it, which makes delete S, add B and C. What the next step leaves in this set are the
  // strokes to delete from the store.
  std::unordered_set<const DrawPath*> stored;
  for (const auto& stroke : taken) stored.insert(stroke.get());
  // A piece of this gesture was never stored: it just goes.
  std::erase_if(record.addPaths, [&](const auto& piece) { return stored.erase(piece.get()) > 0; });
  for (const auto& stroke : taken)
    if (stored.contains(stroke.get())) record.deletePaths.push_back(stroke);
  for (const auto& piece : pieces) {
    copy.append(piece);
    record.addPaths.push_back(piece);
  }
  DrawPathList touched = taken;
  touched.insert(touched.end(), pieces.begin(), pieces.end());
  _releaseTilesUnder(touched);
  return true;
}

// The first locked item of a gesture shows the layer's hint, the others
// stay silent.
bool ToolDraw::_skipsLockedLayer(const QString& layerId, ToolDrawViewport& record) const {
  if (!_layerController || !_layerController->isLayerLocked(layerId)) return false;
  if (!record.lockedLayerNoticeShown && _layerController->notifyIfLockedCurrentLayer(record.filePathName, layerId))
    record.lockedLayerNoticeShown = true;
  return true;
}

// Each surviving run becomes a stroke of its own on the page under its
// first point; a run whose first point lies on no page is erased too.
DrawPathList ToolDraw::_piecesOf(const DrawPath& stroke, QPointF origin,
                                 const std::vector<stroke_eraser_cut::Run>& runs, PdfViewerController& viewer,
                                 const QDateTime& now) const {
  DrawPathList pieces;
  for (const stroke_eraser_cut::Run& run : runs) {
    const StrokePoint first = run.front();
    const auto placed = pdf_page_geometry::pageForDocumentPoint(viewer, origin + QPointF(first.x, first.y));
    if (!placed) continue;
    std::vector<StrokePoint> relative;
    relative.reserve(run.size());
    // Points are kept relative to the first one, whose place on the page becomes the offset: a run
    // (12, 30), (15, 34) is kept as (0, 0), (3, 4).
    for (const StrokePoint& p : run) relative.push_back({p.x - first.x, p.y - first.y, p.pressure});
    const DrawPath::Points points = StrokePointList::make(std::move(relative));
    const QRectF box = points->extent().box;
    // A new id for each piece, as the page's index holds one stroke per id and would lose the
    // other pieces of the same cut. What is not named here is taken over from the cut stroke.
    pieces.push_back(std::make_shared<DrawPath>(stroke.copyWith({.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                                 .pageNumber = placed->pageNumber,
                                                                 .points = points,
                                                                 .positionType = EPositionType::pdfPage,
                                                                 .offsetXOfPage = placed->point.x(),
                                                                 .offsetYOfPage = placed->point.y(),
                                                                 .width = box.width(),
                                                                 .height = box.height(),
                                                                 .creationTime = now,
                                                                 .lastUpdateTime = now})));
  }
  return pieces;
}

// The gesture's results leave the record before the command runs, so that
// the next gesture collects its own; until the store's notice arrives they
// stay on the page. A failed group puts the page back as stored.
QCoro::Task<void> ToolDraw::_flushEraserChangesAsync(int viewportIndex) {
  const auto self = shared_from_this();
  const auto found = _viewports.find(viewportIndex);
  if (found == _viewports.end() || !found->second->hasPendingErase()) co_return;
  // This reference is used only up to the co_await, as the viewport may be gone afterwards.
  // Context, path and erase are therefore copied out first.
  ToolDrawViewport& record = *found->second;
  const quint64 serial = ++_nextEraseSerial;
  _erasesInFlight.push_back({serial, record.filePathName, std::move(record.deletePaths), std::move(record.addPaths),
                             std::move(record.deleteTapes), std::move(record.addTapes)});
  record.clearPendingErase();
  // A copy, because other gestures may add or remove entries in _erasesInFlight while this one
  // waits; the serial finds its own entry again.
  const EraseInFlight erase = _erasesInFlight.back();
  const QPointer<QWidget> context = record.context;
  const QString filePathName = erase.filePathName;
  // Strokes and tapes of one gesture go in one group, each command only when it has something to
  // replace.
  CommandGroup commands;
  QStringList names;
  if (!erase.deleted.empty() || !erase.added.empty()) {
    commands.push_back(std::make_shared<CommandReplaceDrawPath>(filePathName, erase.added, erase.deleted));
    names << QStringLiteral("CommandReplaceDrawPath");
  }
  if (!erase.deletedTapes.empty() || !erase.addedTapes.empty()) {
    commands.push_back(std::make_shared<CommandReplaceTape>(filePathName, erase.deletedTapes, erase.addedTapes));
    names << QStringLiteral("CommandReplaceTape");
  }
  bool stored = false;
  try {
    stored = _commandManager && co_await _commandManager->excuteAllActionAsync(commands);
  } catch (const std::exception& error) {
    qWarning().noquote() << "[ToolDraw] erasing failed:" << error.what();
  }
  std::erase_if(_erasesInFlight, [serial](const EraseInFlight& e) { return e.serial == serial; });
  if (!stored) {
    qWarning().noquote()
        << QStringLiteral("[ToolDraw] 橡皮擦命令执行失败：commands=%1, deletePaths=%2, addPaths=%3, documents=%4")
               .arg(names.join(','))
               .arg(erase.deleted.size())
               .arg(erase.added.size())
               .arg(filePathName);
    _reloadDocument(filePathName);
  }
  for (const auto& [index, other] : _viewports)
    if (other->filePathName == filePathName) _repaintViewer(*other);
  if (!stored && showNotice) showNotice(context.data(), eraseSaveFailedMessage);
}

// A gesture dropped without storing: the page shows again what is stored.
void ToolDraw::_rollBackPendingErase(ToolDrawViewport& record) {
  if (!record.hasPendingErase()) return;
  record.clearPendingErase();
  if (_documents.contains(record.filePathName)) _reloadDocument(record.filePathName);
}

// A touch in finger mode always presses hard enough.
bool ToolDraw::_reachesPressureEraserThreshold(const DrawingPointerEvent& event) const {
  const double pressure = _drawController->drawMode.value() == DrawMode::finger && event.kind == PointerKind::touch
                              ? 1
                              : StylusPressureResolver::instance().resolve(event, false);
  return std::clamp(pressure, 0.0, 1.0) >= _drawController->eraserSetting.pressureEraserThreshold();
}

void ToolDraw::_startPressureEraserHold(const DrawingPointerEvent& event, PdfViewerController&, int viewportIndex) {
  _cancelPressureEraserHold();
  _pressureEraserPosition = event.globalPosition;
  _pressureEraserPointerKind = event.kind;
  _pressureEraserPressureReached = _reachesPressureEraserThreshold(event);
  if (!_drawController->autoSwitchToEraser.value()) return;
  // Connections of earlier presses go first. Without this each press would add one more, and one
  // timeout would confirm several times, also for the viewports of earlier presses.
  QObject::disconnect(&_pressureEraserTimer, nullptr, nullptr, nullptr);
  QObject::connect(&_pressureEraserTimer, &QTimer::timeout, [this, viewportIndex] { _confirmPressureEraser(viewportIndex); });
  _pressureEraserTimer.start();
}

void ToolDraw::_updatePressureEraserCandidate(const DrawingPointerEvent& event) {
  if (!_pressureEraserTimer.isActive()) return;
  _pressureEraserPosition = event.globalPosition;
  _pressureEraserPointerKind = event.kind;
  // Reaching the threshold once is enough: with a threshold of 0.5, a press that peaks at 0.8 and
  // eases to 0.3 still counts when the timer fires.
  if (_reachesPressureEraserThreshold(event)) _pressureEraserPressureReached = true;
}

void ToolDraw::_cancelPressureEraserHold() { _pressureEraserTimer.stop(); }

void ToolDraw::_confirmPressureEraser(int viewportIndex) {
  const auto found = _viewports.find(viewportIndex);
  if (found == _viewports.end() || !_pressureEraserPointerKind || !_pointerDownPosition) return;
  if (!DrawingInputPolicy::shouldHandlePressureEraser(_drawController->drawMode.value(), *_pressureEraserPointerKind))
    return;
  const QPointF moved = _pressureEraserPosition - *_pointerDownPosition;
  // Confirms only a press that is still in place: a move by (3, 4) counts as 5 against holdSlop. A
  // tool already remembered stops it too, or the eraser itself would be noted as the tool to
  // return to.
  if (_autoSwitchRestoreTool || std::hypot(moved.x(), moved.y()) > holdSlop || !_pressureEraserPressureReached) return;
  ToolDrawViewport& record = *found->second;
  // The press may have begun as a stroke; it is dropped so that the hold leaves no ink behind.
  record.dropLiveStroke();
  record.clearStraightLineState();
  // Read before the switch, since afterwards currentTool names the eraser.
  _autoSwitchRestoreTool = _drawController->currentTool.value();
  _isAutoSwitchingTool = true;
  tk::detach(_drawController->setCurrentToolAsync(DrawToolType::eraser), QStringLiteral("switching to the eraser"));
  if (PdfViewerController* viewer = _viewerOf(record)) record.eraserPosition = viewer->globalToDocument(_pressureEraserPosition);
  _requestLiveStrokeRefresh(record);
}

void ToolDraw::_restoreToolAfterAutoSwitch() {
  if (!_autoSwitchRestoreTool) return;
  // Copied out before the reset clears it. With nothing remembered a second call does nothing, so
  // lifts and cancels may call this without asking whether a switch took place.
  const DrawToolType tool = *_autoSwitchRestoreTool;
  _isAutoSwitchingTool = false;
  _autoSwitchRestoreTool.reset();
  tk::detach(_drawController->setCurrentToolAsync(tool), QStringLiteral("restoring the pen after the eraser"));
}
