// Pen, ballpoint and marker strokes: the live preview while the pointer
// writes, one stored stroke on release.
#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/path_setting.h"
#include "controllers/realtime_beautify_controller.h"
#include "controllers/stroke_prediction_controller.h"
#include "pages/command/command_delete_beautified_handwriting_glyph.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/state_machine/strike_delete_gesture.h"
#include "pages/study/state_machine/tool_draw.h"
#include "utils/drawing_input_policy.h"
#include "utils/straight_line_helper.h"
#include "utils/stylus_pressure_resolver.h"

#include <QLineF>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Anything that is neither ballpoint nor marker counts as the pen, so a tool missing from the
// switch reads the pen's settings.
DrawToolType drawToolOf(InfiniteCanvasToolType tool) {
  switch (tool) {
    case InfiniteCanvasToolType::ballPointPen:
      return DrawToolType::ballPointPen;
    case InfiniteCanvasToolType::marker:
      return DrawToolType::marker;
    default:
      return DrawToolType::pen;
  }
}

// Pressure reported by pointers without a pressure sensor of their own.
constexpr double kFullPressure = 1;
// 1/160 inch per millimetre: the travel unit of the pen's speed response.
constexpr double kTravelPerMillimetre = 160 / 25.4;

}  // namespace

// Only the pen varies its pressure; ballpoint and marker leave here with 1. For the pen, a stylus
// reading is resolved against the device's own range, other pointers start from 1, and the
// fountain response then combines that value with the last travel. Callers therefore have to
// update lastSampleTravel before they ask for a sample's pressure.
double InfiniteCanvasView::_resolveCanvasPressure(InfiniteCanvasToolType tool, const DrawingPointerEvent& event) const {
  if (tool != InfiniteCanvasToolType::pen) return kFullPressure;
  double raw = kFullPressure;
  if (isStylus(event.kind)) {
    raw = StylusPressureResolver::instance().resolveValues(event.deviceId, event.pressure, event.pressureMax,
                                                            event.pressureMin);
  }
  if (!_interaction.fountainResponse) return raw;
  return _interaction.fountainResponse->resolve(raw, _interaction.lastSampleTravel);
}

// Sets up the state that _extendStroke, _addLiveSample and _buildCommittedStroke rely on: a style,
// a session id, a point list and, for the pen, a response and a sampler. A position that does not
// map to the canvas ends the set-up before a new session id is given out.
void InfiniteCanvasView::_beginStroke(const DrawingPointerEvent& event, InfiniteCanvasToolType tool) {
  if (!_drawController) return;
  const PathSetting& setting = _pathSettingOf(drawToolOf(tool));
  // The style is copied at pen-down and _buildCommittedStroke reads this copy, so a setting
  // changed during the stroke does not alter what is stored.
  _interaction.liveStrokeSetting = CanvasStrokeStyle{.color = setting.color.value(),
                                                     .strokeWidth = setting.strokeWidth.value(),
                                                     .opacity = setting.opacity.value(),
                                                     .traceCalmness = setting.traceCalmness.value(),
                                                     .brushType = brushTypeOfTool(drawToolOf(tool))};
  _beginCanvasRulerStroke(event.globalPosition);
  const QPointF global = _projectCanvasRulerSample(event.globalPosition, tool, event.pressure);
  const auto point = _globalToCanvas(global);
  if (!point) {
    _interaction.liveStrokeSetting.reset();
    return;
  }
  // Emptied first because the capture may yield nothing; _extendStroke then falls back to
  // _globalToCanvas instead of mapping with the previous stroke's mapper.
  _frozenStrokeMapper.reset();
  if (const auto mapper = FrozenStrokeCoordinateMapper::capture(
          [this](QPointF at) { return _globalToCanvas(at); }, global))
    _frozenStrokeMapper.emplace(*mapper);
  _strokeStartDisplayScale = _effectiveCanvasDisplayScale();
  _beginRealtimeWritingIfNeeded(tool);
  // Must run before the straight-line candidate is initialised, because it clears the
  // straight-line state.
  _beginDrawingPreview();
  _initializeCanvasStraightLineCandidate(*point);
  _interaction.lastSampleOffset = *point;
  // The first sample has no predecessor, so the fountain response is given no travel for it.
  _interaction.lastSampleTravel.reset();
  if (tool == InfiniteCanvasToolType::pen) {
    // Created before the first sample is added below, since _resolveCanvasPressure already
    // consults it there.
    _interaction.fountainResponse =
        FountainStrokeResponse::forWriting(setting.penPressureFactor.value(), setting.penSpeedFactor.value());
    // The sampler is handed this same shared list, so the list has to be renewed first. From here
    // on _addLiveSample feeds the sampler and leaves the list alone.
    _interaction.livePoints = StrokePointList::make();
    _interaction.fountainSampler =
        std::make_unique<FountainDistanceSampler>(_strokeStartDisplayScale, _interaction.livePoints);
    _interaction.fountainSampler->add({point->x(), point->y(), _resolveCanvasPressure(tool, event)});
  } else {
    // Dropping the sampler matters beyond tidiness: _addLiveSample picks its branch by whether one
    // exists, so a leftover would take the samples of a ballpoint or marker.
    _interaction.fountainResponse.reset();
    _interaction.fountainSampler.reset();
    _interaction.livePoints = StrokePointList::make({{point->x(), point->y(), kFullPressure}});
  }
  _requestLiveStrokeRepaint();
}

// Handles one move in a fixed order: map the position, measure the travel, then either redraw the
// straight line or append a sample and look again for a held line. Without a live session the move
// is ignored.
void InfiniteCanvasView::_extendStroke(const DrawingPointerEvent& event, InfiniteCanvasToolType tool) {
  if (!_interaction.liveStrokeId) return;
  const QPointF global = _projectCanvasRulerSample(event.globalPosition, tool, event.pressure);
  const std::optional<QPointF> point =
      _frozenStrokeMapper ? std::optional(_frozenStrokeMapper->mapGlobalToCanvas(global)) : _globalToCanvas(global);
  if (!point) return;
  // Measured before the straight-line branch returns, so the reference position keeps up with the
  // pointer even while no samples are being appended.
  if (tool == InfiniteCanvasToolType::pen && _interaction.lastSampleOffset) {
    // Travel is in 1/160 inch: a move of 2.54 mm gives 2.54 * 160 / 25.4 = 16.
    _interaction.lastSampleTravel = QLineF(*_interaction.lastSampleOffset, *point).length() * kTravelPerMillimetre;
    _interaction.lastSampleOffset = *point;
  }
  // Once the line is straight, moves go to its preview and no longer reach _addLiveSample.
  if (_interaction.straightLineActive) {
    _updateCanvasStraightLinePreview(tool, *point);
    _scheduleCanvasPredictionIdleReset();
    return;
  }
  const bool holding = _straightLineTimer.isActive() || _interaction.straightLineHoldPoint;
  // A hold survives small jitter around its hold point. Leaving the tolerance, or having a running
  // timer with no hold point yet, cancels it, so steady writing does not turn into a line.
  if (holding && (!_interaction.straightLineHoldPoint ||
                  !StraightLineHelper::isWithinStableTolerance(*point, *_interaction.straightLineHoldPoint,
                                                               _effectiveCanvasDisplayScale())))
    _cancelCanvasStraightLineTimer();
  _addLiveSample(*point, _resolveCanvasPressure(tool, event));
  _updateCanvasStraightLineCandidate(tool, *point);
  _requestLiveStrokeRepaint();
  _scheduleCanvasPredictionIdleReset();
}

// The pen hands every sample to its sampler, which decides what enters the list; the other tools
// append directly and merge a sample that repeats the last position exactly. The list behind
// livePoints must exist.
void InfiniteCanvasView::_addLiveSample(QPointF point, double pressure) {
  StrokePointList& points = *_interaction.livePoints;
  if (_interaction.fountainSampler) {
    _interaction.fountainSampler->add({point.x(), point.y(), pressure});
  } else if (!points.empty() && points.back().x == point.x() && points.back().y == point.y()) {
    // A repeated position only averages the pressure.
    const StrokePoint last = points.back();
    points.removeLast();
    // Each repeat weighs as much as all before it: pressures 0.8, 0.4 and 0.2 at one spot give 0.6
    // and then 0.4.
    points.append({last.x, last.y, (last.pressure + pressure) / 2});
  } else {
    points.append({point.x(), point.y(), pressure});
  }
}

// The prediction's history and its idle state.
void InfiniteCanvasView::_pushCanvasPredictionSample(const DrawingPointerEvent& event) {
  // The prediction gets the position as the pointer reported it, in global coordinates and without
  // the ruler projection that the stroke's own samples go through.
  _interaction.predictionSession.push(event.globalPosition, event.timestamp,
                                      StylusPressureResolver::instance().resolve(event, false),
                                      StrokePredictionController::currentValue(), _effectiveCanvasDisplayScale());
}

void InfiniteCanvasView::_resetCanvasPredictionIdleState() {
  _interaction.predictionSession.reset();
  _predictionIdleTimer.stop();
  _interaction.predictionIdle = false;
}

// A pen held still drops its predicted tail.
void InfiniteCanvasView::_scheduleCanvasPredictionIdleReset() {
  // Each call restarts the wait, so the timeout comes only after the samples have paused for
  // predictionIdleMs.
  _predictionIdleTimer.stop();
  _interaction.predictionIdle = false;
  if (StrokePredictionController::currentValue() <= 0 || !_interaction.liveStrokeId || _interaction.straightLineActive) return;
  // Removes the handler of the previous call. Without this, connections would pile up with each
  // sample and one timeout would run them all.
  _predictionIdleTimer.disconnect();
  // The session id is captured by value, so a timeout belonging to an earlier stroke recognises
  // that the live one is different and does nothing.
  connect(&_predictionIdleTimer, &QTimer::timeout, this, [this, session = *_interaction.liveStrokeId] {
    if (_interaction.liveStrokeId != session || _interaction.straightLineActive) return;
    _interaction.predictionIdle = true;
    _interaction.predictionSession.reset();
    _requestLiveStrokeRepaint();
  });
  _predictionIdleTimer.start(predictionIdleMs);
}

void InfiniteCanvasView::_beginDrawingPreview() {
  _clearCanvasStraightLineState();
  _resetCanvasPredictionIdleState();
  // This id identifies the session: the idle timeout and the asynchronous commit compare it to
  // learn whether their stroke is still the live one.
  _interaction.liveStrokeId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  ++_interaction.liveStrokeRevision;
}

void InfiniteCanvasView::_clearDrawingPreview() {
  _interaction.rulerStartRegion = RulerRegion::outside;
  _interaction.rulerRegion.reset();
  _clearCanvasStraightLineState();
  _resetCanvasPredictionIdleState();
  // Replaced by an empty list rather than a null pointer, because _requestLiveStrokeRepaint and
  // _buildCommittedStroke dereference it unchecked.
  _interaction.livePoints = StrokePointList::make();
  _interaction.fountainSampler.reset();
  _interaction.fountainResponse.reset();
  _interaction.liveStrokeId.reset();
  _interaction.liveStrokeSetting.reset();
  ++_interaction.liveStrokeRevision;
}

// An older commit never clears a newer preview.
void InfiniteCanvasView::_finishDrawingPreviewSession(const std::optional<QString>& sessionId) {
  // When a newer stroke has begun, its preview and the realtime writing state both stay, and that
  // stroke's own finish ends them.
  if (!sessionId || _interaction.liveStrokeId != sessionId) return;
  _clearDrawingPreview();
  _endRealtimeWritingIfNeeded();
  _repaint();
}

void InfiniteCanvasView::_beginRealtimeWritingIfNeeded(InfiniteCanvasToolType tool) {
  // A stroke begun while the previous one is still being stored finds the flag set, so the
  // controller gets one start for the whole run of writing.
  if (!isCanvasPenTool(tool) || _realtimeWritingActive) return;
  const auto realtime = registeredController<RealtimeBeautifyController>();
  if (!realtime) return;
  realtime->notifyWritingStarted(_params.filePathName);
  _realtimeWritingActive = true;
}

void InfiniteCanvasView::_endRealtimeWritingIfNeeded() {
  // The flag drops before the controller is looked up, so a second call sends nothing and a
  // missing controller does not leave the view marked as writing.
  if (!std::exchange(_realtimeWritingActive, false)) return;
  if (const auto realtime = registeredController<RealtimeBeautifyController>())
    realtime->notifyWritingEnded(_params.filePathName);
}

// One repaint a frame while the pen writes, of the live stroke's area only.
void InfiniteCanvasView::_requestLiveStrokeRepaint() {
  // The revision advances even when a repaint is already pending, so the pending one can tell that
  // the stroke has changed.
  ++_interaction.liveStrokeRevision;
  if (_liveRepaintPending || _isDisposed || _interaction.livePoints->empty()) return;
  _liveRepaintPending = true;
  update();
}

// Turns the live points into a storable stroke, or returns null when there are no points or no
// style. It reads the live interaction state, so it has to run before anything is awaited.
std::shared_ptr<DrawPath> InfiniteCanvasView::_buildCommittedStroke(InfiniteCanvasToolType tool,
                                                                    const QString& layerId) const {
  if (_interaction.livePoints->empty() || !_interaction.liveStrokeSetting) return nullptr;
  // A straightened ballpoint or marker line is stored as even steps; the
  // pen keeps its resampled line.
  const std::shared_ptr<StrokePointList> straight =
      _interaction.straightLineActive && tool != InfiniteCanvasToolType::pen && _interaction.livePoints->size() >= 2
          ? StrokePointList::make(StraightLineHelper::buildPoints(
                QPointF(_interaction.livePoints->back().x, _interaction.livePoints->back().y),
                QPointF(_interaction.livePoints->front().x, _interaction.livePoints->front().y),
                _effectiveCanvasDisplayScale()))
          : nullptr;
  // The straightened list is owned by a local for the rest of the function, so this reference
  // stays valid.
  const StrokePointList& live = straight ? *straight : *_interaction.livePoints;
  const QRectF box = live.extent().box;
  std::vector<StrokePoint> relative;
  relative.reserve(live.size());
  // Points are stored relative to the box and the box corner becomes the offset: with a left edge
  // at 10, a point at x = 14 is stored as 4.
  for (const StrokePoint& p : live.points()) relative.push_back({p.x - box.left(), p.y - box.top(), p.pressure});
  const CanvasStrokeStyle& style = *_interaction.liveStrokeSetting;
  const QDateTime now = QDateTime::currentDateTime();
  // Canvas strokes go to page 1 with canvas positioning, the same pair that
  // _tryHandleCanvasStrikeDeleteGesture requires of a glyph.
  return std::make_shared<DrawPath>(DrawPath::Init{
      .id = QUuid::createUuid().toString(QUuid::WithoutBraces),
      .studySetId = _studySetId(),
      .filePathName = _params.filePathName,
      .layerId = layerId,
      .pageNumber = 1,
      .brushType = style.brushType,
      .pathType = EPathType::path,
      .color = style.color,
      .baseStrokeWidth = style.strokeWidth,
      .opacity = style.opacity,
      .points = StrokePointList::make(std::move(relative)),
      .positionType = EPositionType::canvas,
      .offsetXOfPage = box.left(),
      .offsetYOfPage = box.top(),
      .width = box.width(),
      .height = box.height(),
      .strokeAlgorithmVersion = tool == InfiniteCanvasToolType::pen ? 2 : 0,
      .traceCalmness = style.traceCalmness,
      .creationTime = now,
      .lastUpdateTime = now});
}

// The preview stays until the add has finished, so the stroke never
// blinks; a release that stores nothing ends its session at once.
QCoro::Task<void> InfiniteCanvasView::_commitDrawPathAsync(InfiniteCanvasToolType tool, bool isTap, PointerKind kind) {
  QPointer<InfiniteCanvasView> self(this);
  // Session and mode are read before the first wait; afterwards the interaction state may already
  // belong to another stroke.
  const auto session = _interaction.liveStrokeId;
  const DrawMode mode = _drawController ? _drawController->drawMode.value() : DrawMode::stylus;
  std::shared_ptr<DrawPath> stroke;
  if (session && DrawingInputPolicy::shouldCommitStrokeOnPointerUp(mode, isTap, kind)) {
    if (const auto layerId = _requireWritableLayerId()) stroke = _buildCommittedStroke(tool, *layerId);
  }
  if (!stroke || !_commandManager) {
    _finishDrawingPreviewSession(session);
    co_return;
  }
  const bool strikes = (tool == InfiniteCanvasToolType::pen || tool == InfiniteCanvasToolType::ballPointPen) &&
                       !_interaction.straightLineActive && mode == DrawMode::stylus && isStylus(kind);
  // Tested before storing, so a scribble that strikes glyphs out never becomes a stroke. A
  // straightened line is not considered a scribble.
  if (strikes && co_await _tryHandleCanvasStrikeDeleteGesture(stroke)) {
    if (!self) co_return;
    ++_settledCommits;
    _finishDrawingPreviewSession(session);
    co_return;
  }
  // The view may have been destroyed during the wait, so no member may be touched before this
  // check.
  if (!self) co_return;
  bool stored = false;
  try {
    stored = co_await _commandManager->commandAddDrawPathAsync({stroke});
  } catch (const std::exception& error) {
    qWarning().noquote() << "[InfiniteCanvasView] storing a stroke failed:" << error.what();
  }
  if (!self) co_return;
  ++_settledCommits;
  // Also reached when storing failed: the preview goes and the notice below tells the user.
  _finishDrawingPreviewSession(session);
  if (!stored) _showNotice(strokeFailedMessage);
}

// A horizontal back-and-forth scribble over typeset glyphs deletes them in
// one undo step instead of being stored; a delete that fails says so.
QCoro::Task<bool> InfiniteCanvasView::_tryHandleCanvasStrikeDeleteGesture(std::shared_ptr<DrawPath> path) {
  QPointer<InfiniteCanvasView> self(this);
  const auto glyphs = registeredController<BeautifiedHandwritingController>();
  if (!glyphs || !_commandManager) co_return false;
  // Stroke points are relative to the stroke's offset, while glyph positions are on the canvas, so
  // the offset is added back before comparing.
  const QPointF origin(path->offsetXOfPage, path->offsetYOfPage);
  std::vector<QPointF> points;
  for (const StrokePoint& p : path->pointList()->points()) points.push_back(QPointF(p.x, p.y) + origin);
  const std::vector<double> runs = strike_delete_gesture::collectHorizontalRuns(points);
  const double half = path->baseStrokeWidth / 2;
  // Grown by half the ink width on each side: a 10 by 2 box with a stroke width of 1 becomes 11 by
  // 3.
  const QRectF strikeBounds = QRectF(origin, QSizeF(path->width, path->height)).adjusted(-half, -half, half, half);
  if (!strike_delete_gesture::isStrikeDeleteGesture(points.size(), strikeBounds, runs)) co_return false;
  QStringList struck;
  for (const BeautifiedHandwritingGlyph& glyph : glyphs->getDocumentGlyphs(_params.filePathName)) {
    if (!glyph.isVisible || glyph.positionType != EPositionType::canvas || glyph.pageNumber != 1) continue;
    if (_layerController && !_layerController->canHitTestLayer(glyph.layerId)) continue;
    // A glyph's offset is its centre: offset 50 and width 20 span 40 to 60. The rectangle is
    // unrotated, and the angle goes separately to the intersection test.
    const QRectF glyphRect(glyph.offsetX - glyph.width / 2, glyph.offsetY - glyph.height / 2, glyph.width,
                           glyph.height);
    if (strike_delete_gesture::strikeGestureMatchesGlyphSize(glyphRect, runs, strikeBounds) &&
        strike_delete_gesture::isGlyphIntersectStrikePath(glyphRect, points, glyph.radian))
      struck << glyph.id;
  }
  // Returning false makes the caller store the scribble as an ordinary stroke.
  if (struck.isEmpty()) co_return false;
  bool deleted = false;
  try {
    deleted = co_await _commandManager->excuteAllActionAsync(
        {std::make_shared<CommandDeleteBeautifiedHandwritingGlyph>(_params.filePathName, struck)});
  } catch (const std::exception& error) {
    qWarning().noquote() << "[InfiniteCanvasView] deleting struck glyphs failed:" << error.what();
  }
  if (self && !deleted) _showNotice(ToolDraw::strikeDeleteFailedMessage);
  // True even when the delete failed, so the scribble is not stored in its place.
  co_return true;
}
