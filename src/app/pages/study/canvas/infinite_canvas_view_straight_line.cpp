// Hold to straighten: a straight-enough run held still for a moment
// becomes a line from the stroke's first point, snapped to horizontal or
// vertical when close; and strokes begun beside the ruler follow its edge.
#include "controllers/ruler_controller.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "utils/straight_line_helper.h"

#include <QPointer>

#include <algorithm>

namespace {

// Replaces a straight stroke that is held still with a line, and keeps strokes begun by the ruler
// on its edge. Each sample updates a candidate kept in _interaction, which is either rejected for
// the rest of the stroke or watched by a hold timer; when the timer fires, the live points become
// the line, and the preview then moves its end. A candidate must be initialized before it is
// updated. Likewise _beginCanvasRulerStroke has to run before samples are projected, as it records
// where the stroke began.
std::vector<QPointF> positionsOf(const StrokePointList& points) {
  std::vector<QPointF> positions;
  positions.reserve(points.size());
  for (const StrokePoint& p : points.points()) positions.emplace_back(p.x, p.y);
  return positions;
}

}  // namespace

double InfiniteCanvasView::_liveStrokeWidth() const {
  return _interaction.liveStrokeSetting ? _interaction.liveStrokeSetting->strokeWidth : 0;
}

// Clears first, since a rejection left from the previous stroke would block this one.
void InfiniteCanvasView::_initializeCanvasStraightLineCandidate(QPointF point) {
  _clearCanvasStraightLineState();
  _interaction.straightLineStart = point;
  _interaction.straightLineEnd = point;
}

// A bent run is rejected for good, while one that merely doesn't qualify yet only loses its timer
// and may qualify later.
void InfiniteCanvasView::_updateCanvasStraightLineCandidate(InfiniteCanvasToolType tool, QPointF point) {
  _InfiniteCanvasInteractionState& state = _interaction;
  // Strokes along a ruler edge are straight already.
  if (state.rulerRegion) {
    _cancelCanvasStraightLineCandidate();
    return;
  }
  if (!state.straightLineStart || state.straightLineRejected || state.livePoints->size() < 2) return;
  if (!state.liveStrokeSetting) {
    _cancelCanvasStraightLineCandidate();
    return;
  }
  state.straightLineEnd = point;
  const double scale = _effectiveCanvasDisplayScale();
  const double width = _liveStrokeWidth();
  const std::vector<QPointF> positions = positionsOf(*state.livePoints);
  const bool straight = StraightLineHelper::assessPathStraightness(positions, scale, width).isStraight;
  // Acted on before the straightness result, so an uneven beginning doesn't rule out the whole
  // stroke.
  if (!StraightLineHelper::isCandidateSegment(point, *state.straightLineStart, scale, width)) {
    _cancelCanvasStraightLineTimer();
    return;
  }
  if (!straight) {
    _cancelCanvasStraightLineCandidate();
    return;
  }
  _cancelCanvasEraserSwitchTimer();
  // Small tremors within the tolerance leave the timer running; restarting it on each sample would
  // keep a slightly shaking hand from ever completing the hold.
  const bool holding = state.straightLineHoldPoint &&
                       StraightLineHelper::isWithinStableTolerance(point, *state.straightLineHoldPoint, scale);
  if (!holding && state.liveStrokeId) _startCanvasStraightLineTimer(point, *state.liveStrokeId, tool);
}

void InfiniteCanvasView::_startCanvasStraightLineTimer(QPointF point, const QString& sessionId,
                                                       InfiniteCanvasToolType tool) {
  _cancelCanvasStraightLineTimer();
  _interaction.straightLineHoldPoint = point;
  // Drops the handler of the previous start; otherwise each restart would add one more, with its
  // old session id.
  _straightLineTimer.disconnect();
  connect(&_straightLineTimer, &QTimer::timeout, this, [this, sessionId, tool] {
    _InfiniteCanvasInteractionState& state = _interaction;
    // The stroke may have ended or changed since the start. Comparing the id keeps a timer set for
    // one stroke from straightening the next.
    if (!_activePointer || state.liveStrokeId != sessionId || !state.straightLineStart || !state.straightLineEnd ||
        !state.straightLineHoldPoint || !state.liveStrokeSetting || state.straightLineRejected)
      return;
    const double scale = _effectiveCanvasDisplayScale();
    // Checked again because the end point and the display scale may have changed during the hold.
    if (!StraightLineHelper::isCandidateSegment(*state.straightLineEnd, *state.straightLineStart, scale,
                                                _liveStrokeWidth()) ||
        !StraightLineHelper::isWithinStableTolerance(*state.straightLineEnd, *state.straightLineHoldPoint, scale))
      return;
    state.straightLineActive = true;
    _setCanvasStraightLinePoints(*state.straightLineEnd, tool, scale);
    _requestLiveStrokeRepaint();
  });
  _straightLineTimer.start(straightLineHoldMs);
}

// Reads straightLineStart without a check, so a candidate must be set.
void InfiniteCanvasView::_setCanvasStraightLinePoints(QPointF end, InfiniteCanvasToolType tool, double scale) {
  _InfiniteCanvasInteractionState& state = _interaction;
  const QPointF start = *state.straightLineStart;
  const StraightLineSnapResult snap = StraightLineHelper::resolveSnap(end, start, scale, _liveStrokeWidth());
  state.straightLineSnapAxis = snap.axis;
  // Both ends get full pressure; the pressures drawn by hand are dropped.
  const std::vector<StrokePoint> line{{start.x(), start.y(), 1}, {snap.end.x(), snap.end.y(), 1}};
  // The pen gets points all along the line, the other tools just the two ends.
  if (tool == InfiniteCanvasToolType::pen) {
    // At the pen sampler's step of the stroke's start.
    state.livePoints =
        StrokePointList::make(FountainDistanceSampler::resample(line, _strokeStartDisplayScale)->points());
  } else {
    state.livePoints = StrokePointList::make(line);
  }
}

// Snaps anew from the raw point each time, so the line can leave an axis it had snapped to.
void InfiniteCanvasView::_updateCanvasStraightLinePreview(InfiniteCanvasToolType tool, QPointF point) {
  _interaction.straightLineEnd = point;
  _setCanvasStraightLinePoints(point, tool, _effectiveCanvasDisplayScale());
  _requestLiveStrokeRepaint();
}

// The flag lasts until the state is cleared, so later samples of this stroke are ignored.
void InfiniteCanvasView::_cancelCanvasStraightLineCandidate() {
  _straightLineTimer.stop();
  _interaction.straightLineRejected = true;
  _interaction.straightLineEnd.reset();
  _interaction.straightLineSnapAxis.reset();
}

// Doesn't reject: with the hold point gone, the next sample that qualifies starts a fresh hold.
void InfiniteCanvasView::_cancelCanvasStraightLineTimer() {
  _straightLineTimer.stop();
  _interaction.straightLineHoldPoint.reset();
}

void InfiniteCanvasView::_clearCanvasStraightLineState() {
  _straightLineTimer.stop();
  _InfiniteCanvasInteractionState& state = _interaction;
  state.straightLineActive = false;
  state.straightLineRejected = false;
  state.straightLineStart.reset();
  state.straightLineEnd.reset();
  state.straightLineHoldPoint.reset();
  state.straightLineSnapAxis.reset();
}

// Only free-standing canvases that take input show the ruler.
const RulerController* InfiniteCanvasView::_canvasRuler() const {
  // The pointer is only lent; the view keeps its hold on the controller.
  if (_params.backgroundStyleOverride || _params.isReadOnly || !_rulerController) return nullptr;
  return _rulerController.get();
}

void InfiniteCanvasView::_beginCanvasRulerStroke(QPointF global) {
  // Reset before the ruler is looked up, so a hidden or absent one leaves nothing from the last
  // stroke.
  _interaction.rulerStartRegion = RulerRegion::outside;
  _interaction.rulerRegion.reset();
  const RulerController* ruler = _canvasRuler();
  if (!ruler || !ruler->isVisible()) return;
  _interaction.rulerStartRegion = ruler->regionOf(global);
  _interaction.rulerRegion = ruler->boundaryNear(global);
}

// In screen coordinates: the ink's edge runs along the ruler's edge.
QPointF InfiniteCanvasView::_projectCanvasRulerSample(QPointF global, InfiniteCanvasToolType tool,
                                                      double rawPressure) {
  const RulerController* ruler = _canvasRuler();
  if (!ruler || !ruler->isVisible() || !_interaction.liveStrokeSetting) return global;
  // Only the pen's ink narrows with pressure, so the other tools count at full width.
  const double pressureShare = tool == InfiniteCanvasToolType::pen ? std::clamp(rawPressure, 0.0, 1.0) : 1;
  // Half the ink's width on screen: a width of 4 at a scale of 2 and a pressure of 0.5 gives 4 * 2
  // * 0.5 / 2 = 2.
  const double half = _liveStrokeWidth() * _effectiveCanvasDisplayScale() * pressureShare / 2;
  const auto edge =
      ruler->resolveStrokeLockedBoundary(_interaction.rulerStartRegion, _interaction.rulerRegion, global, half);
  if (!edge) return global;
  // Remembered so the next sample is resolved from this edge; it also takes the stroke out of hold
  // to straighten.
  _interaction.rulerRegion = edge;
  return ruler->projectToBoundary(global, *edge, half);
}
