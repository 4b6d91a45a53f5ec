// Memory tapes laid by dragging and covered or revealed by a tap, and the
// laser pointer's fading trails in screen space.
#include "controllers/document_layer_controller.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/tape_controller.h"
#include "controllers/tape_settings.h"
#include "pages/command/command_manager.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "utils/tape_paint_helper.h"

#include <QDateTime>
#include <QLineF>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// Turns pointer drags into tapes stored through the command manager, lets a tap find one and flip
// it, and keeps the laser trails until they have faded. A tape drag lives in the interaction state
// until the commit takes it out, straightens or boxes it, and hands it to the shared add step. Hit
// testing reads the same filtered list as the canvas, with the eraser's preview already applied.
// Laser traces run through start, extend and finish; finishing starts the timer, and ticks drop
// the trails once their opacity reaches zero.
constexpr double kMinTapeDrag = 2;
constexpr double kHorizontalSnapDegrees = 5;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

// Within 5° of horizontal the tape is laid exactly horizontal.
QPointF InfiniteCanvasView::_calculateAdjustedTapeEnd(QPointF start, QPointF current) {
  // atan2 yields -180 to 180 degrees, so a leftward drag lands near either end of that range,
  // hence the three comparisons. From (0, 0) to (100, 5) the angle is about 2.9 and the end
  // becomes (100, 0); to (-100, -5) it is about -177.1, which the +180 test catches.
  const double angle = std::atan2(current.y() - start.y(), current.x() - start.x()) * 180 / M_PI;
  const bool horizontal = std::abs(angle) <= kHorizontalSnapDegrees || std::abs(angle - 180) <= kHorizontalSnapDegrees ||
                          std::abs(angle + 180) <= kHorizontalSnapDegrees;
  return horizontal ? QPointF(current.x(), start.y()) : current;
}

// Starts from the controller's tapes for this file, takes out those on hidden layers and those the
// eraser is replacing, then appends the eraser's preview pieces. Without a layer controller every
// layer counts as visible, and without a tape controller the list is empty.
std::vector<Tape> InfiniteCanvasView::_getCanvasTapes() const {
  if (!_tapeController) return {};
  std::vector<Tape> tapes = _tapeController->getDocumentTapes(_params.filePathName);
  // Looked up by id: each eraser move reads every tape of the canvas.
  QSet<QString> replaced;
  for (const Tape& tape : _interaction.eraseReplacedTapes) replaced.insert(tape.id);
  std::erase_if(tapes, [&](const Tape& tape) {
    return (_layerController && !_layerController->isLayerVisible(tape.layerId)) || replaced.contains(tape.id);
  });
  for (const Tape& piece : _interaction.erasePreviewTapes)
    if (!_layerController || _layerController->isLayerVisible(piece.layerId)) tapes.push_back(piece);
  return tapes;
}

// The newest tape under the point; none when it lies on a locked layer.
std::optional<Tape> InfiniteCanvasView::_tapeAt(QPointF canvasPoint) const {
  std::vector<Tape> tapes = _getCanvasTapes();
  // The stable sort leaves tapes with the same creation time in list order, so the pick among them
  // does not vary between taps.
  std::stable_sort(tapes.begin(), tapes.end(),
                   [](const Tape& a, const Tape& b) { return a.creationTime > b.creationTime; });
  for (const Tape& tape : tapes) {
    if (!tape.isPerpendicularAndWithinDistance(canvasPoint)) continue;
    // A locked tape ends the search instead of letting the tap fall through to an older tape
    // beneath it. The hint appears only when the locked layer is also the current one.
    if (_layerController && _layerController->isLayerLocked(tape.layerId)) {
      if (_layerController->isCurrentLayer(_params.filePathName, tape.layerId))
        _layerController->showInteractionHint(lockedLayerHint);
      return std::nullopt;
    }
    return tape;
  }
  return std::nullopt;
}

// Writes the opposite of the state in the tape copy passed in, so the copy should be fresh. True
// means the change was awaited, not that the controller reported success.
QCoro::Task<bool> InfiniteCanvasView::_toggleTapeAsync(Tape tape) {
  if (!_tapeController) co_return false;
  co_await _tapeController->setTageVisualAsync({tape.filePathName, tape.id}, !tape.isVisual);
  co_return true;
}

QCoro::Task<void> InfiniteCanvasView::_commitTapeAsync() {
  QPointer<InfiniteCanvasView> self(this);
  // Both ends are moved out before the first suspension, so the repaint no longer finds a drag in
  // progress and a second commit ends without adding anything.
  const auto start = std::exchange(_interaction._tapeStart, std::nullopt);
  const auto current = std::exchange(_interaction._tapeCurrent, std::nullopt);
  _repaint();
  // The length is measured on the raw drag, before any snapping; a drag of exactly 2 still counts.
  if (!start || !current || QLineF(*start, *current).length() < kMinTapeDrag || !_tapeController || !_commandManager)
    co_return;
  const TapeSettings& settings = _tapeSettings();
  QPointF from = *start;
  QPointF to = _calculateAdjustedTapeEnd(*start, *current);
  double width = settings.currentTapeWidth.value();
  // A rectangle becomes a horizontal tape along its middle, as wide as the box is high. Dragging
  // from (10, 20) to (50, 40) gives a tape from (10, 30) to (50, 30) with width 20. Normalizing
  // first makes the drag's direction irrelevant.
  if (settings.currentDrawMode.value() == TapeDrawMode::rect) {
    const QRectF rect = QRectF(*start, *current).normalized();
    if (!TapePaintHelper::isRectTapeSizeValid(rect, EPositionType::canvas)) co_return;
    from = QPointF(rect.left(), rect.center().y());
    to = QPointF(rect.right(), rect.center().y());
    width = rect.height();
  }
  co_await _addCanvasTapeAsync(from, to, width);
}

QCoro::Task<void> InfiniteCanvasView::_addCanvasTapeFromRectAsync(QRectF rect) {
  co_await _addCanvasTapeAsync(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()),
                               rect.height());
}

// One covering tape in the current style and colour, on the writable layer.
QCoro::Task<void> InfiniteCanvasView::_addCanvasTapeAsync(QPointF from, QPointF to, double width) {
  QPointer<InfiniteCanvasView> self(this);
  if (!_tapeController || !_commandManager) co_return;
  const TapeSettings& settings = _tapeSettings();
  const auto layerId = _requireWritableLayerId();
  if (!layerId) co_return;
  const QDateTime now = QDateTime::currentDateTime();
  const Tape tape{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                  .studySetId = _studySetId(),
                  .filePathName = _params.filePathName,
                  .layerId = *layerId,
                  .pageNumber = 1,
                  .style = settings.currentTapeStyle.value(),
                  .color = settings.currentTapeColor.value(),
                  .width = width,
                  .coordinateSpace = EPositionType::canvas,
                  .coordinateUnitVersion = 1,
                  .start = from,
                  .end = to,
                  .creationTime = now,
                  .lastUpdateTime = now,
                  .isVisual = true};
  co_await _commandManager->commandAddTapeAsync({tape});
  // The view may have been destroyed while the command ran, so its members are touched only after
  // this check.
  if (!self) co_return;
  ++_settledCommits;
  _repaint();
}

// Laser.

void InfiniteCanvasView::_startLaserTrace(QPointF global) {
  // A new trace halts a running fade. With no start time the opacity is 1 again, so older trails
  // return to full strength and fade together with the new one.
  _laserFadeTimer.stop();
  _interaction._laserFadeStartTime.reset();
  LaserPointerTrace trace{.points = {global}};
  if (_laserPointerController) {
    trace.color = QColor::fromRgba(_laserPointerController->color.value());
    trace.strokeWidth = _laserPointerController->strokeWidth.value();
    trace.mode = _laserPointerController->mode.value();
  }
  // The list is copied, changed and swapped in, never edited in place, so a holder of the previous
  // pointer keeps an unchanged snapshot.
  auto traces = std::make_shared<std::vector<LaserPointerTrace>>(*_interaction.laserTraces);
  traces->push_back(trace);
  _interaction._currentLaserTrace = trace;
  _interaction.laserTraces = std::move(traces);
}

void InfiniteCanvasView::_extendLaserTrace(QPointF global) {
  if (!_interaction._currentLaserTrace || _interaction.laserTraces->empty()) return;
  LaserPointerTrace trace = *_interaction._currentLaserTrace;
  // A dot has no trail: each move replaces its single point, while other modes collect every
  // point.
  if (trace.mode == LaserPointerMode::dot) {
    trace.points = {global};
  } else {
    trace.points.push_back(global);
  }
  auto traces = std::make_shared<std::vector<LaserPointerTrace>>(*_interaction.laserTraces);
  // The current trace is the last in the list, because starting a trace appends it there.
  traces->back() = trace;
  _interaction._currentLaserTrace = trace;
  _interaction.laserTraces = std::move(traces);
}

void InfiniteCanvasView::_finishLaserTrace() {
  // The current trace must be cleared here, since a tick removes the trails only when none is
  // being drawn.
  _interaction._currentLaserTrace.reset();
  if (_interaction.laserTraces->empty()) return;
  _interaction._laserFadeStartTime = nowMs();
  _laserFadeTimer.start();
  _repaint();
}

double InfiniteCanvasView::_resolveLaserOpacity() const {
  // Before a fade begins, existing trails are fully opaque. Afterwards one start time serves them
  // all; without a controller the duration is 2 seconds, passed on as 2000 ms.
  if (!_interaction._laserFadeStartTime) return _interaction.laserTraces->empty() ? 0 : 1;
  const double seconds = _laserPointerController ? _laserPointerController->durationSeconds.value() : 2;
  return LaserPointerPaintHelper::opacityForElapsed(int(std::lround(seconds * 1000)),
                                                    int(nowMs() - *_interaction._laserFadeStartTime));
}

void InfiniteCanvasView::_tickLaserFade() {
  if (_interaction.laserTraces->empty()) {
    _laserFadeTimer.stop();
    return;
  }
  if (_resolveLaserOpacity() <= 0 && !_interaction._currentLaserTrace) {
    _interaction.laserTraces = std::make_shared<const std::vector<LaserPointerTrace>>();
    _interaction._laserFadeStartTime.reset();
    _laserFadeTimer.stop();
  }
  // The trails lie above the stored content, which stays as it is.
  if (!_isDisposed) update();
}
