// The pressure eraser: with a pen tool, a press hard enough that stays
// still for a moment turns the gesture into an erase, and the pen comes
// back once it is lifted.
#include "controllers/draw_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "utils/drawing_input_policy.h"
#include "utils/stylus_pressure_resolver.h"

#include <QLineF>

#include <algorithm>

// Judges pressure as a value from 0 to 1 against the eraser setting's threshold, at the press and
// on moves while the hold timer runs. The candidate fields carry the result to the confirming
// step, which checks mode, distance and tool again before it swaps the stroke for an erase. The
// replaced pen waits in _toolBeforeAutoEraser until it is restored.
double InfiniteCanvasView::_normalizePressureEraserInput(const DrawingPointerEvent& event) const {
  // A finger that draws counts as full pressure, so it meets any threshold up to 1.
  if (event.kind == PointerKind::touch && _drawController && _drawController->drawMode.value() == DrawMode::finger)
    return 1;
  return StylusPressureResolver::instance().resolve(event, false);
}

void InfiniteCanvasView::_startCanvasEraserSwitchTimerIfNeeded(InfiniteCanvasToolType tool,
                                                               const DrawingPointerEvent& event) {
  _eraserSwitchTimer.stop();
  _toolBeforeAutoEraser.reset();
  if (!_drawController) return;
  _eraserCandidatePosition = event.globalPosition;
  _eraserCandidateKind = event.kind;
  _eraserCandidateActive = std::clamp(_normalizePressureEraserInput(event), 0.0, 1.0) >=
                           _eraserSetting().pressureEraserThreshold();
  // For other tools the candidate is still recorded, but the timer stays stopped.
  if (_autoSwitchToEraser() && isCanvasPenTool(tool))
    _eraserSwitchTimer.start(pressureEraserHoldMs);
}

void InfiniteCanvasView::_updateCanvasPressureEraserCandidate(const DrawingPointerEvent& event) {
  if (!_eraserSwitchTimer.isActive() || !_drawController) return;
  _eraserCandidatePosition = event.globalPosition;
  _eraserCandidateKind = event.kind;
  // Once reached, the threshold stays reached: with a threshold of 0.6, a press of 0.8 that eases
  // to 0.3 remains a candidate.
  _eraserCandidateActive = _eraserCandidateActive || std::clamp(_normalizePressureEraserInput(event), 0.0, 1.0) >=
                                                         _eraserSetting().pressureEraserThreshold();
}

void InfiniteCanvasView::_cancelCanvasEraserSwitchTimer() { _eraserSwitchTimer.stop(); }

void InfiniteCanvasView::_confirmCanvasPressureEraser() {
  if (!_activePointer || !_drawController || !_eraserCandidateKind || !_pointerDownPosition ||
      !_eraserCandidatePosition || _toolBeforeAutoEraser || !_eraserCandidateActive)
    return;
  if (!DrawingInputPolicy::shouldHandlePressureEraser(_drawController->drawMode.value(), *_eraserCandidateKind))
    return;
  if (QLineF(*_pointerDownPosition, *_eraserCandidatePosition).length() > pressureEraserTolerance) return;
  const auto tool = _activePointerTool;
  if (!tool || !isCanvasPenTool(*tool)) return;
  const auto point = _globalToCanvas(*_eraserCandidatePosition);
  if (!point) return;
  _clearDrawingPreview();
  _endRealtimeWritingIfNeeded();
  // Set before the current tool changes, because _handleCanvasToolChanged reads it to keep this
  // gesture alive.
  _toolBeforeAutoEraser = *tool;
  _activePointerTool = InfiniteCanvasToolType::eraser;
  _startErase(*point);
  _setCurrentCanvasTool(InfiniteCanvasToolType::eraser);
  _repaint();
}

void InfiniteCanvasView::_restoreCanvasToolAfterAutoSwitch() {
  // Emptied before the tool is set, so a second call restores nothing.
  const auto replaced = std::exchange(_toolBeforeAutoEraser, std::nullopt);
  if (replaced) _setCurrentCanvasTool(*replaced);
}
