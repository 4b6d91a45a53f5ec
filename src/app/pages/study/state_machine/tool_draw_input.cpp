/*
 * Turns presses and moves of a finger or pen into a live stroke, an erase, or an event passed on
 * to the tape selection or object tool. A press claims a per-viewport record, and _startStroke
 * puts a temporary path in it; moves from the claimed pointer then reach _handlePenMove, which
 * appends points or, after a still hold at the end of a straight stroke, swaps them for a snapped
 * line. Points are stored relative to the stroke's origin and divided by zoom. The ruler lock,
 * prediction session and timers live in the same record, so their resets must follow the stroke's
 * life.
 */
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/ruler_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/state_machine/pdf_page_geometry.h"
#include "pages/study/state_machine/tool_draw.h"
#include "pages/study/state_machine/tool_single_draw_object_transform.h"
#include "pages/study/state_machine/tool_lasso.h"
#include "toolkit/async/detach.h"
#include "utils/drawing_input_policy.h"
#include "utils/stroke_bounds.h"
#include "utils/stylus_pressure_resolver.h"

#include <QPointer>
#include <QUuid>

#include <cmath>

namespace {

// The same event can be resolved twice: with observe false for the prediction session, and with
// observe true for the pressure stored in a pen stroke.
double normalizedPressure(const DrawingPointerEvent& event, bool observe) {
  return StylusPressureResolver::instance().resolve(event, observe);
}

// Tools without a case of their own, the fountain pen among them, draw with the pen brush.
EBrushType brushOf(DrawToolType tool) {
  switch (tool) {
    case DrawToolType::ballPointPen: return EBrushType::ballPoitPen;
    case DrawToolType::marker: return EBrushType::marker;
    default: return EBrushType::pen;
  }
}

}  // namespace

// The order of the checks decides who gets the press: tape selection, object, ruler, finger mode,
// tape under a finger, gesture filter, eraser, and last a new stroke. Each early return leaves the
// later state of the record as it was, so a check moved up or down changes which fields a refused
// press touches.
void ToolDraw::pointerDown(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                           const QString& filePathName, PdfViewerController& controller, int viewportIndex) {
  if (isStylus(event.kind)) StylusPressureResolver::instance().beginStroke(event.deviceId);
  if (_hasTapeSelectionForViewport(viewportIndex)) {
    _tapeSelectionTool->pointerDown(context, event, studySet, filePathName, controller, viewportIndex);
    return;
  }
  if (_objectTakesPress(event, filePathName, controller)) {
    _objectTool->pointerDown(context, event, studySet, filePathName, controller, viewportIndex);
    return;
  }
  ToolDrawViewport& record = _record(viewportIndex);
  // Only a press that starts a stroke is ever finished by a paint.
  record.strokeFirstPaint.start();
  // The overlay was built for the earlier widget, so it is cleared when the viewport comes back
  // with another one.
  if (record.context != context) record.overlay.clear();
  record.context = context;
  const bool rulerShown = _rulerController && _rulerController->isVisible();
  const RulerController* ruler = rulerShown ? _rulerController.get() : nullptr;
  const RulerRegion region = ruler ? ruler->regionOf(event.globalPosition) : RulerRegion::outside;
  // A press on the ruler itself ends here, before it can claim activePointer or start a path.
  if (region == RulerRegion::ruler) return;
  record.rulerStartRegion = region;
  // Near an edge the stroke is locked to that boundary from its first point, and the anchor is the
  // press projected onto it. With no ruler shown, both stay empty.
  record.rulerLockedBoundary = ruler ? ruler->boundaryNear(event.globalPosition) : std::nullopt;
  record.rulerAnchor = record.rulerLockedBoundary
                           ? std::optional(ruler->projectToBoundary(event.globalPosition, *record.rulerLockedBoundary))
                           : std::nullopt;
  record.lockedLayerNoticeShown = false;
  record.resetPredictionIdleState();
  // The callback holds the tool weakly and finds the record again by index, so it neither keeps
  // the tool alive nor uses it after it is gone.
  record.predictionSession.onReset = [weak = weak_from_this(), viewportIndex] {
    if (const auto self = weak.lock()) self->_requestLiveStrokeRefresh(self->_record(viewportIndex));
  };
  record.predictionSession.push(event.globalPosition, event.timestamp, normalizedPressure(event, false),
                                predictionHorizonMs(), controller.currentZoom());
  _tapDownPosition = event.globalPosition;
  _tapDownTime = event.timestamp;
  _tapDownPointer = event.pointerId;

  const DrawMode mode = _drawController->drawMode.value();
  // A stylus press in finger mode starts the switch to stylus mode without waiting for it, and the
  // same press goes on to draw. Other pointers only matter here while a path is live.
  if (mode == DrawMode::finger) {
    if (event.kind == PointerKind::stylus) {
      tk::detach(_drawController->setDrawModeAsync(DrawMode::stylus), QStringLiteral("switching to stylus mode"));
    } else if (record.tempPath) {
      // A second finger ends the stroke of the first.
      record.dropLiveStroke();
      _requestLiveStrokeRefresh(record);
      return;
    }
  }
  // A finger on a tape taps or pans it, it does not write.
  if (_drawsStrokes() && event.kind == PointerKind::touch &&
      _getPdfTapeAtClick(filePathName, event.globalPosition, controller)) {
    controller.setEnablePan(true);
    return;
  }
  // A pointer that may not draw gives panning back and hides the eraser mark, but only while
  // erasing.
  if (!_shouldHandleDrawGesture(event.kind)) {
    if (_isErasing(record)) {
      controller.setEnablePan(true);
      record.eraserPosition.reset();
      _requestLiveStrokeRefresh(record);
    }
    return;
  }
  // Set only once the press is accepted: it is the stroke's origin when no ruler anchor exists,
  // and the point from which the hold slop is measured.
  _pointerDownPosition = event.globalPosition;
  record.filePathName = filePathName;
  // Must be set before the _isErasing test that follows, so that the test sees the end of the
  // stylus used for this press.
  record.erasingWithStylusEnd = event.kind == PointerKind::invertedStylus;
  if (_isErasing(record)) {
    controller.setEnablePan(false);
    record.activePointer = event.pointerId;
    _eraseAt(event.globalPosition, controller, record);
    return;
  }
  if (!_drawsStrokes()) return;
  _startStroke(event, controller, record);
  // _startStroke returns without making a path when the origin lies on no page or no writable
  // layer is given, so panning is blocked and the pointer claimed only when a path is there.
  if (record.tempPath) {
    controller.setEnablePan(false);
    record.tempPath->studySetId = studySet.id;
    record.activePointer = event.pointerId;
    _startPressureEraserHold(event, controller, viewportIndex);
    _notifyRealtimeWritingStarted(record);
  }
}

// Builds the temporary path with its first point at 0, 0. The place on the page is kept apart in
// offsetXOfPage and offsetYOfPage, and later points are offsets from the same origin.
void ToolDraw::_startStroke(const DrawingPointerEvent& event, PdfViewerController& viewer, ToolDrawViewport& record) {
  // The ruler choice made in pointerDown is copied out and put back around clearStraightLineState,
  // so it holds for the new stroke whatever the clear resets.
  const RulerRegion startRegion = record.rulerStartRegion;
  const auto locked = record.rulerLockedBoundary;
  const auto anchor = record.rulerAnchor;
  record.clearStraightLineState();
  record.rulerStartRegion = startRegion;
  record.rulerLockedBoundary = locked;
  record.rulerAnchor = anchor;
  PathSetting& setting = *_currentPathSetting();
  const DrawToolType tool = _drawController->currentTool.value();
  // Must exist before _firstPressure runs, which uses it without a null check.
  record.penResponse = FountainStrokeResponse::forWriting(setting.penPressureFactor.value(), setting.penSpeedFactor.value());
  record.lastPenPosition = event.globalPosition;
  const double zoom = viewer.currentZoom();
  // Pen travel is scaled by this zoom for the whole stroke, even if the viewer zooms meanwhile.
  record.strokeStartZoom = zoom;
  const double pressure = tool == DrawToolType::pen ? _firstPressure(event, record) : 1;
  QPointF origin = record.rulerAnchor.value_or(event.globalPosition);
  if (record.rulerLockedBoundary && _rulerController) {
    // Half the drawn width at the current zoom. A 2 mm stroke at pressure 0.5 and zoom 2 gives 2 *
    // 0.5 * 2 * 0.5 = 1 times pointsPerMillimetre. _appendPoint projects with the same formula, so
    // the first point and the later ones keep the same offset from the ruler.
    const double half = setting.strokeWidth.value() * pointsPerMillimetre * pressure * zoom * 0.5;
    origin = _rulerController->projectToBoundary(event.globalPosition, *record.rulerLockedBoundary, half);
    record.rulerAnchor = origin;
  }
  // The page is looked up from the projected origin, not from the raw press, because the offsets
  // stored in the path must match the anchor.
  const std::optional<pdf_page_geometry::PagePoint> page = pdf_page_geometry::pageUnderGlobal(viewer, origin);
  if (!page) return;
  const std::optional<QString> layerId =
      _layerController ? _layerController->requireWritableLayerId(record.filePathName) : std::optional<QString>("");
  if (!layerId) return;
  const StrokePoint first{0, 0, pressure};
  // A pen stroke shares the sampler's output list, so adding to the sampler is enough to grow
  // livePoints. Other tools own a plain list that _appendPoint edits directly.
  if (tool == DrawToolType::pen) {
    record.distanceSampler = std::make_unique<FountainDistanceSampler>(zoom);
    record.distanceSampler->add(first);
    record.livePoints = record.distanceSampler->output();
  } else {
    record.distanceSampler.reset();
    record.livePoints = StrokePointList::make({first});
  }
  const QDateTime now = QDateTime::currentDateTime();
  // The path is given the same list as the record. The algorithm version is 2 for the pen and 0
  // otherwise, and _setStraightLinePoints reads it to decide whether a line is resampled.
  record.tempPath = std::make_shared<DrawPath>(DrawPath::Init{
      .id = QUuid::createUuid().toString(QUuid::WithoutBraces),
      .studySetId = _drawController->currentSet().id,
      .filePathName = record.filePathName,
      .layerId = *layerId,
      .pageNumber = page->pageNumber,
      .brushType = brushOf(tool),
      .pathType = EPathType::path,
      .color = setting.color.value(),
      .baseStrokeWidth = setting.strokeWidth.value(),
      .opacity = setting.opacity.value(),
      .points = record.livePoints,
      .positionType = EPositionType::pdfPage,
      .offsetXOfPage = page->point.x(),
      .offsetYOfPage = page->point.y(),
      .width = 0,
      .height = 0,
      .strokeAlgorithmVersion = tool == DrawToolType::pen ? 2 : 0,
      .traceCalmness = setting.traceCalmness.value(),
      .creationTime = now,
      .lastUpdateTime = now});
  _requestLiveStrokeRefresh(record);
}

// No travel is passed because the pen has not moved yet. Pointers other than a stylus count as
// full pressure, 1, before the response is applied.
double ToolDraw::_firstPressure(const DrawingPointerEvent& event, const ToolDrawViewport& record) const {
  const double raw = isStylus(event.kind) ? normalizedPressure(event, true) : 1;
  return record.penResponse->resolve(raw);
}

// Combines pressure with the distance since the last move. A step of 30 by 40 at a start zoom of 2
// is 50 / 2 * 160 / 72, about 55.6. Without a last position the travel stays empty and the
// response works from pressure alone.
double ToolDraw::_resolvePenPressureForMove(const DrawingPointerEvent& event, ToolDrawViewport& record) const {
  std::optional<double> travel;
  if (record.lastPenPosition) {
    const QPointF d = event.globalPosition - *record.lastPenPosition;
    travel = std::hypot(d.x(), d.y()) / record.strokeStartZoom * 160 / 72;
  }
  // Updated only after the travel is measured, otherwise the distance would come out as zero.
  record.lastPenPosition = event.globalPosition;
  const double raw = isStylus(event.kind) ? normalizedPressure(event, true) : 1;
  // A missing response costs only the shaping of the width: the raw pressure is used and the
  // stroke goes on.
  if (!record.penResponse) {
    qDebug().noquote() << "[ToolDraw] pen response missing during move; pointer=" << event.pointerId;
    return raw;
  }
  return record.penResponse->resolve(raw, travel);
}

// Mirrors the routing of pointerDown, then drops moves from a pointer that did not claim the
// record, or that have neither an erase nor a path to act on.
void ToolDraw::pointerMove(const DrawingPointerEvent& event, const QString& filePathName,
                           PdfViewerController& controller, int viewportIndex) {
  if (_hasTapeSelectionForViewport(viewportIndex)) {
    _tapeSelectionTool->pointerMove(event, filePathName, controller, viewportIndex);
    return;
  }
  if (_isTransformingObject()) {
    _objectTool->pointerMove(event, filePathName, controller, viewportIndex);
    return;
  }
  const auto found = _viewports.find(viewportIndex);
  if (found == _viewports.end()) return;
  ToolDrawViewport& record = *found->second;
  // Cancelled before the pointer check, so a move by another pointer in this viewport stops the
  // timer too. _appendPoint starts it again.
  record.cancelPredictionIdleTimer();
  if (record.activePointer != event.pointerId) return;
  if (!_isErasing(record) && !record.tempPath) return;
  // The distance is taken from the press and not from the last move, so slow drift adds up and
  // ends the hold once it passes holdSlop.
  if (_pressureEraserTimer.isActive() && _pointerDownPosition) {
    const QPointF d = event.globalPosition - *_pointerDownPosition;
    if (std::hypot(d.x(), d.y()) > holdSlop) {
      _cancelPressureEraserHold();
      _autoSwitchRestoreTool.reset();
    }
  }
  if (!_shouldHandleDrawGesture(event.kind)) return;
  record.predictionSession.push(event.globalPosition, event.timestamp, normalizedPressure(event, false),
                                predictionHorizonMs(), controller.currentZoom());
  if (_isErasing(record)) {
    _eraseAt(event.globalPosition, controller, record);
    return;
  }
  _updatePressureEraserCandidate(event);
  // Only the pen varies its width. Other tools pass 1 and leave lastPenPosition alone.
  const bool pen = _drawController->currentTool.value() == DrawToolType::pen;
  _handlePenMove(event, controller, record, pen ? _resolvePenPressureForMove(event, record) : 1);
}

// Once the line is active, a move only shifts its end. Before that, each move is appended first
// and then judged as a possible straight line, since the judgement reads the updated points.
void ToolDraw::_handlePenMove(const DrawingPointerEvent& event, PdfViewerController& viewer, ToolDrawViewport& record,
                              double pressure) {
  const double zoom = viewer.currentZoom();
  if (record.straightLineActive) {
    _setStraightLinePoints((event.globalPosition - _strokeOriginGlobal(record)) / zoom, zoom, record);
    _requestLiveStrokeRefresh(record);
    return;
  }
  const QPointF local = (event.globalPosition - _strokeOriginGlobal(record)) / zoom;
  std::optional<QPointF> candidate;
  // With no hold running, the last kept point is the candidate, which may differ from the raw
  // position after ruler projection or sampling.
  if (!record.straightLineTimer.isActive() && !record.straightLineHoldAnchor) {
    _appendPoint(event.globalPosition, viewer, record, pressure);
    if (!record.livePoints->empty()) candidate = QPointF(record.livePoints->back().x, record.livePoints->back().y);
  } else {
    // Jitter within the tolerance leaves the timer running; a larger step cancels it. The raw
    // position is then the candidate.
    if (!record.straightLineHoldAnchor ||
        !StraightLineHelper::isWithinStableTolerance(local, *record.straightLineHoldAnchor, zoom))
      record.cancelStraightLineTimer();
    _appendPoint(event.globalPosition, viewer, record, pressure);
    candidate = local;
  }
  _updateStraightLineCandidate(candidate, zoom, record);
}

// Both the ruler anchor and the press position are global, so callers subtract this before
// dividing by zoom.
QPointF ToolDraw::_strokeOriginGlobal(const ToolDrawViewport& record) const {
  return record.rulerAnchor.value_or(_pointerDownPosition.value_or(QPointF()));
}

double ToolDraw::_strokeWidthInPoints(const ToolDrawViewport& record) const {
  return record.tempPath ? record.tempPath->baseStrokeWidth * pointsPerMillimetre : 0;
}

// Converts a global position to a stroke offset. With the origin at 100, 100 and zoom 2, a
// position of 150, 120 becomes 25, 10. Nothing happens without a live path.
void ToolDraw::_appendPoint(QPointF position, PdfViewerController& viewer, ToolDrawViewport& record, double pressure) {
  if (!record.tempPath) return;
  const double zoom = viewer.currentZoom();
  if (_rulerController && _rulerController->isVisible()) {
    const RulerController& ruler = *_rulerController;
    const double half = _strokeWidthInPoints(record) * pressure * zoom * 0.5;
    // The lock is worked out again for each point from the start region and the previous lock, so
    // it can change during the stroke, and the position is projected only if one results.
    record.rulerLockedBoundary =
        ruler.resolveStrokeLockedBoundary(record.rulerStartRegion, record.rulerLockedBoundary, position, half);
    if (record.rulerLockedBoundary) position = ruler.projectToBoundary(position, *record.rulerLockedBoundary, half);
  }
  const QPointF local = (position - _strokeOriginGlobal(record)) / zoom;
  StrokePointList& points = *record.livePoints;
  const StrokePoint point{local.x(), local.y(), pressure};
  if (record.distanceSampler) {
    record.distanceSampler->add(point);
  } else if (!points.empty() && points.back().x == point.x && points.back().y == point.y) {
    // A repeated position only averages the pressure.
    const StrokePoint last = points.back();
    points.removeLast();
    points.append({last.x, last.y, (last.pressure + pressure) / 2});
  } else {
    points.append(point);
  }
  _requestLiveStrokeFrame(record, viewer);
  _schedulePredictionIdleReset(record);
}

// Restarted by each appended point, so it fires only after the pointer has rested for
// predictionIdleMs, and then drops the prediction. A live path is required, since its id is read
// here.
void ToolDraw::_schedulePredictionIdleReset(ToolDrawViewport& record) {
  record.cancelPredictionIdleTimer();
  record.predictionIdle = false;
  if (predictionHorizonMs() <= 0 || record.straightLineActive) return;
  // The timer is reused, so earlier connections must go or their callbacks would run as well. The
  // captured id makes a timeout for a stroke that has since been replaced do nothing.
  QObject::disconnect(&record.predictionIdleTimer, nullptr, nullptr, nullptr);
  QObject::connect(&record.predictionIdleTimer, &QTimer::timeout,
                   [this, &record, id = record.tempPath->id] {
                     if (!record.tempPath || record.tempPath->id != id || record.straightLineActive) return;
                     record.predictionIdle = true;
                     record.predictionSession.reset();
                     _requestLiveStrokeRefresh(record);
                   });
  record.predictionIdleTimer.start(predictionIdleMs);
}

// Needs at least two points and a stroke not yet rejected. A segment that does not qualify only
// stops the timer, whereas a path that is not straight cancels the candidate.
void ToolDraw::_updateStraightLineCandidate(std::optional<QPointF> end, double zoom, ToolDrawViewport& record) {
  if (!record.tempPath || record.livePoints->size() <= 1 || record.straightLineRejected) return;
  const QPointF at = end.value_or(QPointF(record.livePoints->back().x, record.livePoints->back().y));
  record.straightLineEnd = at;
  const double width = _strokeWidthInPoints(record);
  const std::vector<QPointF> positions = _positionsOf(*record.livePoints, QPointF());
  const StraightLinePathAssessment assessment = StraightLineHelper::assessPathStraightness(positions, zoom, width);
  if (!StraightLineHelper::isCandidateSegment(at, QPointF(), zoom, width)) {
    record.cancelStraightLineTimer();
  } else if (assessment.isStraight) {
    // A straight stroke gives up the pressure eraser hold, so resting at its end leads to the line
    // snap instead.
    _cancelPressureEraserHold();
    _autoSwitchRestoreTool.reset();
    // A hold still near its anchor is left to run; restarting it on each small movement would keep
    // putting off the snap.
    const bool holding = record.straightLineHoldAnchor &&
                         StraightLineHelper::isWithinStableTolerance(at, *record.straightLineHoldAnchor, zoom);
    if (!holding) _startStraightLineTimer(at, zoom, record);
  } else {
    record.cancelStraightLineCandidate();
  }
}

void ToolDraw::_startStraightLineTimer(QPointF end, double zoom, ToolDrawViewport& record) {
  record.cancelStraightLineTimer();
  record.straightLineHoldAnchor = end;
  QObject::disconnect(&record.straightLineTimer, nullptr, nullptr, nullptr);
  QObject::connect(&record.straightLineTimer, &QTimer::timeout,
                   [this, &record, zoom, id = record.tempPath->id] {
                     if (!record.tempPath || record.tempPath->id != id || record.livePoints->size() <= 1 ||
                         !record.straightLineHoldAnchor || record.straightLineRejected)
                       return;
                     // The end may have moved since the timer started, so length and tolerance are
                     // tested again with the zoom captured at the start.
                     const QPointF at = record.straightLineEnd.value_or(
                         QPointF(record.livePoints->back().x, record.livePoints->back().y));
                     const double width = _strokeWidthInPoints(record);
                     if (!StraightLineHelper::isCandidateSegment(at, QPointF(), zoom, width) ||
                         !StraightLineHelper::isWithinStableTolerance(at, *record.straightLineHoldAnchor, zoom))
                       return;
                     record.straightLineActive = true;
                     _setStraightLinePoints(at, zoom, record);
                     _requestLiveStrokeRefresh(record);
                   });
  record.straightLineTimer.start(straightLineHoldMs);
}

// Replaces the freehand points with a line from the origin to the snapped end, at pressure 1.
// straightLineEnd keeps the unsnapped end.
void ToolDraw::_setStraightLinePoints(QPointF end, double zoom, ToolDrawViewport& record) {
  const StraightLineSnapResult snap =
      StraightLineHelper::resolveSnap(end, QPointF(), zoom, _strokeWidthInPoints(record));
  record.straightLineEnd = end;
  record.straightLineSnapAxis = snap.axis;
  std::vector<StrokePoint> line{{0, 0, 1}, {snap.end.x(), snap.end.y(), 1}};
  if (record.tempPath->strokeAlgorithmVersion > 1) {
    // livePoints stops being the sampler's output here. That holds together because _handlePenMove
    // does not append while the line is active.
    _setPoints(record, FountainDistanceSampler::resample(line, zoom)->points());
  } else {
    _setPoints(record, std::move(line));
  }
}

std::vector<QPointF> ToolDraw::_positionsOf(const StrokePointList& points, QPointF origin) {
  std::vector<QPointF> positions;
  positions.reserve(points.size());
  for (const StrokePoint& point : points.points()) positions.push_back(origin + QPointF(point.x, point.y));
  return positions;
}

// The path refers to its list, so a new list needs a new path as well; otherwise the two would
// show different points. tempPath must not be null.
void ToolDraw::_setPoints(ToolDrawViewport& record, std::vector<StrokePoint> points) {
  record.livePoints = StrokePointList::make(std::move(points));
  record.tempPath = std::make_shared<DrawPath>(record.tempPath->copyWith({.points = record.livePoints}));
}
