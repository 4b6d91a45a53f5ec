// Which tool a pointer on the canvas works, or whether it pans the
// viewport by hand, follows a tap, or is ignored; the bookkeeping of the
// active pointer and of all pointers down.
#include "controllers/card_canvas_tool_state.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "toolkit/async/detach.h"
#include "utils/drawing_input_policy.h"

#include <QLineF>

namespace {

// Turns pointer events into one canvas gesture at a time. A press decides whether its pointer
// works the tool, pans by hand, drags the selection or waits for a tap, and stores that in the
// active-pointer fields, which moves and the release read instead of deciding again. The pointers
// down and their positions are kept separately, so a second pointer can end the gesture and late
// releases still count. The release copies the active state, clears it, and then tries selection
// transform, pan, tap and end of drag in that order.
bool isEditingGestureTool(InfiniteCanvasToolType tool) {
  return tool != InfiniteCanvasToolType::text && tool != InfiniteCanvasToolType::picture;
}

// Integer division drops the remainder, so a count of 1999 gives 1. Press and release both pass
// through here, which keeps the two times given to the tap test in one unit.
qint64 millisecondsOf(const DrawingPointerEvent& event) { return event.timestamp.count() / 1000; }

}  // namespace

bool InfiniteCanvasView::_shouldHandleCanvasToolPointer(std::optional<InfiniteCanvasToolType> tool,
                                                        PointerKind kind) const {
  if (!tool) return false;
  // Extraction is decided by the canvas settings alone, before the draw controller is looked at,
  // so neither the draw mode nor the kind of pointer can refuse it.
  if (*tool == InfiniteCanvasToolType::autoExtract) return _params.enableCanvasExtract || _params.pointerDispatcher;
  if (!_drawController) return false;
  return DrawingInputPolicy::shouldHandleDrawingPointer(_drawController->drawMode.value(), kind);
}

bool InfiniteCanvasView::_shouldUseManualViewportPan(std::optional<InfiniteCanvasToolType> tool,
                                                     PointerKind kind) const {
  // The pan is what remains when an editing tool is chosen but the pointer may not work it, such
  // as a finger the draw mode refuses. Text and picture never pan this way, and neither does a
  // canvas without a tool.
  return tool && isEditingGestureTool(*tool) && !_shouldHandleCanvasToolPointer(tool, kind);
}

bool InfiniteCanvasView::_tracksTap(InfiniteCanvasToolType tool, PointerKind kind) const {
  // Without a draw controller the mode counts as stylus, the same fallback the press and the
  // release use.
  const DrawMode mode = _drawController ? _drawController->drawMode.value() : DrawMode::stylus;
  switch (tool) {
    case InfiniteCanvasToolType::text:
    case InfiniteCanvasToolType::picture:
      return DrawingInputPolicy::shouldTrackCanvasTapToolPointer(mode, kind);
    case InfiniteCanvasToolType::pen:
    case InfiniteCanvasToolType::ballPointPen:
    case InfiniteCanvasToolType::marker:
    case InfiniteCanvasToolType::eraser:
    case InfiniteCanvasToolType::lasso:
      // The finger does not draw here, but its tap is still followed, so that the release can
      // select an element or reach a tape under it.
      return mode == DrawMode::stylus && kind == PointerKind::touch;
    case InfiniteCanvasToolType::tape:
      return DrawingInputPolicy::shouldTrackTapeTapPointer(mode, kind);
    default:
      return false;
  }
}

bool InfiniteCanvasView::_isTapGesture(const DrawingPointerEvent& up) const {
  // Both values are reset by _clearActivePointer, so the release has to ask this before it clears
  // the pointer; afterwards the answer would be false for every gesture.
  if (!_pointerDownPosition || !_pointerDownTime) return false;
  return DrawingInputPolicy::isTapGesture(*_pointerDownPosition, *_pointerDownTime,
                                          _activePointerKind.value_or(PointerKind::touch), millisecondsOf(up),
                                          up.globalPosition);
}

void InfiniteCanvasView::_handlePointerDown(const DrawingPointerEvent& event,
                                            std::optional<InfiniteCanvasToolType> tool, bool skipLockedPicture) {
  // No gesture starts on a selection that is being stored, nor on an
  // extraction canvas of a study page being left.
  if (!isReady() || _isFinishingSelection || _selectionSaveFuture) return;
  if (_params.enableCanvasExtract && _continuousExtract && _continuousExtract->isPageExiting()) return;
  const DrawMode mode = _drawController ? _drawController->drawMode.value() : DrawMode::stylus;
  // A mouse event is dropped while a stylus is active, and in stylus mode for any editing tool.
  // This comes before the pointer is counted as down, so such an event cannot pass for a second
  // pointer and cancel the stylus gesture.
  if (event.kind == PointerKind::mouse &&
      ((_activePointerKind && isStylus(*_activePointerKind)) ||
       (mode == DrawMode::stylus && tool && isEditingGestureTool(*tool))))
    return;
  if (_params.enableCanvasExtract && _continuousExtract && _continuousExtract->isActive())
    _continuousExtract->invalidateInteraction();
  const bool switchesToStylus = tool &&
                                (isCanvasPenTool(*tool) || *tool == InfiniteCanvasToolType::eraser ||
                                 *tool == InfiniteCanvasToolType::lasso) &&
                                mode == DrawMode::finger && isStylus(event.kind);
  // The press goes on without waiting for the mode change to finish.
  if (switchesToStylus && _drawController)
    tk::detach(_drawController->setDrawModeAsync(DrawMode::stylus), QStringLiteral("switching to stylus mode"));
  _downPointers.insert(event.pointerId);
  // An old entry with this id goes first, so a repeated press leaves one position per pointer. The
  // locked-zoom pan takes the first two entries as two different pointers.
  std::erase_if(_pointerPositions, [&](const auto& entry) { return entry.first == event.pointerId; });
  _pointerPositions.emplace_back(event.pointerId, event.globalPosition);
  // The second pointer ends whatever the first had begun and does not become active itself.
  if (_downPointers.size() > 1) {
    _cancelLockedPicturePress();
    _cancelActiveCanvasPointerForViewportGesture();
    return;
  }
  // The active pointer keeps the start point, time and tool of its first press, even if another
  // press arrives for it.
  if (_activePointer) return;
  if (!skipLockedPicture && _startLockedPicturePress(event)) return;
  // A hit on the selection's frame outranks the tool and the pan: manualPan needs no hit, and the
  // transform starts before the tool is asked.
  const auto hit = _getSelectionTransformHit(event.globalPosition, tool);
  const bool works = _shouldHandleCanvasToolPointer(tool, event.kind);
  const bool manualPan = !hit && _shouldUseManualViewportPan(tool, event.kind);
  const bool tracked = tool && _tracksTap(*tool, event.kind);
  // A pointer nobody wants stays in _downPointers though it never becomes active, so the next one
  // down still makes a multi-pointer gesture.
  if (!works && !manualPan && !tracked && !hit) return;
  _activePointer = event.pointerId;
  // The tool is fixed at the press. Moves and the release use this copy and not the current tool,
  // and the pressure eraser changes the gesture by replacing it.
  _activePointerTool = tool;
  _activePointerKind = event.kind;
  _activePointerDevice = event.deviceId;
  _activePointerMoved = false;
  _manualViewportPan = manualPan;
  // For text and picture manualPan is false, so a tracked press that the policy refuses ends up
  // here and its moves do nothing. A pen with a refused finger becomes a manual pan instead, and
  // its release can still count as a tap.
  _tapOnlyPointer = tracked && !works && !manualPan && !hit;
  _pointerDownPosition = event.globalPosition;
  _pointerDownTime = millisecondsOf(event);
  _lastPointerPosition = event.globalPosition;
  if (manualPan) return;
  if (hit) {
    _startSelectionTransform(event.globalPosition, *hit);
    return;
  }
  if (!works) return;
  if (*tool == InfiniteCanvasToolType::autoExtract) {
    // With only a pointer dispatcher the pointer becomes active, but no extraction press begins on
    // this canvas.
    if (_params.enableCanvasExtract) _beginCanvasExtractPress(event);
    return;
  }
  // This also forgets a tool remembered from an earlier automatic switch, so it runs before the
  // new stroke begins.
  _startCanvasEraserSwitchTimerIfNeeded(*tool, event);
  _handlePanStart(event, *tool);
}

void InfiniteCanvasView::_handlePointerMove(const DrawingPointerEvent& event) {
  if (_lockedPictureDownEvent && _lockedPictureDownEvent->pointerId == event.pointerId) {
    // Distance is taken from the original press, so small jitters do not add up.
    if (QLineF(_lockedPictureDownEvent->globalPosition, event.globalPosition).length() <= lockedPictureTolerance)
      return;
    // Moved on: an ordinary gesture of the tool from here.
    _cancelLockedPicturePress();
    // The copied event carries the present position and time, so the tool's gesture starts where
    // the tolerance was left and not where the picture was first pressed.
    DrawingPointerEvent down = event;
    down.phase = DrawingPointerEvent::Phase::down;
    _downPointers.erase(event.pointerId);
    // The last argument keeps the locked picture from catching the same pointer again. If the
    // pointer becomes active, the code below still runs for this event, but the last position
    // equals the event's, so the delta is 0 and the pointer does not yet count as moved.
    _handlePointerDown(down, _currentCanvasTool(), true);
  }
  if (_multiPointerGesture) return;
  if (event.kind == PointerKind::mouse && _activePointerKind && isStylus(*_activePointerKind)) return;
  if (!_activePointer || *_activePointer != event.pointerId) return;
  const QPointF delta = event.globalPosition - _lastPointerPosition.value_or(event.globalPosition);
  _lastPointerPosition = event.globalPosition;
  // Measured from one event to the next, not from the press: a step of 0.05 leaves the flag as it
  // was, a step of 0.2 sets it for the rest of the gesture.
  if (QLineF(QPointF(), delta).length() > 0.1) _activePointerMoved = true;
  // Until its long press fires, a press of the extraction tool that moves
  // on pans the canvas.
  if (_activePointerTool == InfiniteCanvasToolType::autoExtract && !_extractLongPressFired &&
      !_selectionTransformMode && !_manualViewportPan) {
    // The last position has already been advanced above, so steps inside the threshold are
    // swallowed. When the pan begins it moves by this event's delta only, and the canvas does not
    // jump by the threshold distance.
    if (QLineF(*_pointerDownPosition, event.globalPosition).length() <= extractPanThreshold) return;
    _cancelCanvasExtractLongPress();
    _manualViewportPan = true;
  }
  if (_manualViewportPan) {
    _translateViewport(delta);
    _repaint();
    return;
  }
  if (_selectionTransformMode) {
    _updateSelectionTransform(event.globalPosition);
    return;
  }
  // A pointer kept only for its tap has begun nothing, so there is nothing to extend.
  if (_tapOnlyPointer || !_activePointerTool) return;
  if (_eraserSwitchTimer.isActive()) {
    // Once the pointer leaves the tolerance the timer stops for good in this gesture; coming back
    // to the start does not arm it again.
    if (QLineF(*_pointerDownPosition, event.globalPosition).length() > pressureEraserTolerance)
      _cancelCanvasEraserSwitchTimer();
    else
      _updateCanvasPressureEraserCandidate(event);
  }
  // Read after the eraser check, and from the stored tool: once the pressure eraser has taken
  // over, this is the eraser, and further moves erase instead of drawing.
  _handlePanUpdate(event, *_activePointerTool);
}

// The event is taken by value because the coroutine still reads it after a wait, when the caller's
// own event may be gone.
QCoro::Task<void> InfiniteCanvasView::_handlePointerUp(DrawingPointerEvent event) {
  // The view can be destroyed during a wait. The pointer then turns null, so it is checked before
  // members are touched again.
  QPointer<InfiniteCanvasView> self(this);
  if (_lockedPictureDownEvent && _lockedPictureDownEvent->pointerId == event.pointerId) {
    // Let go before the hold ends: nothing.
    _cancelLockedPicturePress();
    _downPointers.erase(event.pointerId);
    std::erase_if(_pointerPositions, [&](const auto& entry) { return entry.first == event.pointerId; });
    co_return;
  }
  _downPointers.erase(event.pointerId);
  if (_downPointers.empty()) _tileCache->setInteractionActive(false);
  std::erase_if(_pointerPositions, [&](const auto& entry) { return entry.first == event.pointerId; });
  if (_pointerPositions.size() < 2) _lockedPanFocalPoint.reset();
  // Only after the bookkeeping above: a mouse release beside an active stylus is taken off the
  // lists but must not end the stylus gesture.
  if (event.kind == PointerKind::mouse && _activePointerKind && isStylus(*_activePointerKind)) co_return;
  // The gesture lasts until the last pointer is up, so the finger left over from a pinch cannot
  // start drawing, and the viewport is saved once at its end.
  if (_multiPointerGesture) {
    if (_downPointers.empty()) {
      _multiPointerGesture = false;
      if (_params.persistViewportMatrix) _saveViewportMatrix();
    }
    co_return;
  }
  if (!_activePointer || *_activePointer != event.pointerId) co_return;
  // All that the rest of the method needs is copied here, because the clearing below resets it.
  // The tap test and the long-press flag belong to this group too.
  const auto tool = _activePointerTool;
  const bool moved = _activePointerMoved;
  const bool manualPan = _manualViewportPan;
  const bool isTap = _isTapGesture(event);
  const PointerKind kind = _activePointerKind.value_or(event.kind);
  // Empty for a tap whose position does not map onto the canvas; the tap branch is then skipped as
  // a whole.
  const auto tapPoint = isTap ? _globalToCanvas(event.globalPosition) : std::nullopt;
  const DrawMode mode = _drawController ? _drawController->drawMode.value() : DrawMode::stylus;
  const bool armed = _extractLongPressFired;
  _clearActivePointer();
  _cancelCanvasEraserSwitchTimer();
  _cancelCanvasExtractLongPress();
  // _clearActivePointer leaves this mode alone, so it still tells that the gesture was a drag of
  // the selection.
  if (_selectionTransformMode) {
    if (!isTap) {
      _endSelectionTransform();
      co_return;
    }
    // A press inside the selection that did not drag changes nothing; on
    // the one selected text box it opens the editor.
    _cancelSelectionTransform();
    if (_isTapOnCurrentlySelectedText(event.globalPosition)) co_await _openSelectedCanvasTextEditor(event.globalPosition);
    co_return;
  }
  if (!tool) co_return;
  // Meets an extraction press that moved without leaving the pan threshold, was refused by the tap
  // test and never reached its long press. It commits nothing.
  if (*tool == InfiniteCanvasToolType::autoExtract && moved && !armed && !isTap && !manualPan) {
    if (_params.persistViewportMatrix) _saveViewportMatrix();
    co_return;
  }
  // A pan that moved is finished even when the tap test accepts it. One that stayed still goes on
  // as a tap, which is how a finger in stylus mode selects an element while a pen is chosen.
  if (manualPan && (!isTap || moved)) {
    if (_params.persistViewportMatrix) _saveViewportMatrix();
    co_return;
  }
  if (isTap && tapPoint) {
    // A finger on a tape in stylus mode, or a tap with the tape tool,
    // covers or reveals it.
    const bool tapeTapTool = *tool == InfiniteCanvasToolType::tape ||
                             (*tool == InfiniteCanvasToolType::eraser && mode == DrawMode::stylus &&
                              kind == PointerKind::touch);
    if (tapeTapTool) {
      if (const auto tape = _tapeAt(*tapPoint)) {
        _clearEraseState();
        // The press of the tape tool had set both ends to the tapped point. They are dropped so
        // that toggling a tape does not leave a new one begun.
        _interaction._tapeStart.reset();
        _interaction._tapeCurrent.reset();
        co_await _toggleTapeAsync(*tape);
        if (self) _repaint();
        co_return;
      }
    }
    // A pen tap by finger on a tape ends the live stroke here, before the commit further down
    // could store it.
    if (isCanvasPenTool(*tool) && kind == PointerKind::touch && _tapeAt(*tapPoint)) {
      _finishDrawingPreviewSession(_interaction.liveStrokeId);
      co_return;
    }
    if (*tool == InfiniteCanvasToolType::lasso) {
      co_await _handleLassoTapUpAsync(event.globalPosition);
      co_return;
    }
    if (*tool == InfiniteCanvasToolType::autoExtract) {
      co_await _handleCanvasExtractTapAsync(event.globalPosition);
      co_return;
    }
    // With the tape tool only a finger selects; a tap by any other pointer goes on to the end of
    // the drag.
    const bool selectsByTap = _supportsElementTapSelection(*tool) &&
                              (*tool != InfiniteCanvasToolType::tape || kind == PointerKind::touch);
    if (selectsByTap) {
      // Has to be read before the selection is replaced or cleared below, as both can empty this
      // list.
      const bool objectWasSelected = !_interaction.tempSelectedObjects.empty();
      if (_trySelectElementAtTap(event.globalPosition)) {
        _finishDrawingPreviewSession(_interaction.liveStrokeId);
        co_return;
      }
      // A pen tap on an empty spot lets the selection go and then carries on to _handlePanEnd,
      // where the stroke is committed as a tap.
      if (_interaction.hasSelectedElements()) _clearSelection();
      // A tap beside a selected text box or picture only lets it go. Else
      // the new box opens with an offer to paste instead beside it, and a
      // picture not chosen leaves the offer.
      if (*tool == InfiniteCanvasToolType::text) {
        if (objectWasSelected) co_return;
        // The mind map hands its taps to the view even while a box is open
        // over it: such a tap ends typing in that box as a tap beside it
        // on the editor would, and opens none.
        if (_textEditingOverlay) {
          _textEditingOverlay->close();
          co_return;
        }
        _handleCanvasTextTap(event.globalPosition);
        co_await _showPasteToolbarIfNeededAsync(event.globalPosition, *tool);
        co_return;
      }
      if (*tool == InfiniteCanvasToolType::picture) {
        // The order matters: a tap that lets go of an object never opens the picture choice, and
        // the view is checked after the wait but before the paste offer uses it.
        if (objectWasSelected || co_await _handleCanvasPictureTapAsync(event.globalPosition) || !self) co_return;
        co_await _showPasteToolbarIfNeededAsync(event.globalPosition, *tool);
        co_return;
      }
    }
  }
  // A still press of a manual pan that met nothing to tap has begun no tool work, so nothing may
  // be committed for it.
  if (manualPan) co_return;
  if (*tool == InfiniteCanvasToolType::autoExtract) {
    if (armed) co_await _commitCanvasExtractInteractionAsync();
    co_return;
  }
  co_await _handlePanEnd(*tool, isTap, kind);
  // The pen returns only after the erase commit has been awaited. The remembered tool is still
  // there because _clearActivePointer does not touch it.
  if (self) _restoreCanvasToolAfterAutoSwitch();
}

// The same bookkeeping as a release, but nothing is committed, and a cancelled multi-pointer
// gesture does not save the viewport matrix.
void InfiniteCanvasView::_handlePointerCancel(const DrawingPointerEvent& event) {
  _cancelLockedPicturePress();
  _downPointers.erase(event.pointerId);
  if (_downPointers.empty()) _tileCache->setInteractionActive(false);
  std::erase_if(_pointerPositions, [&](const auto& entry) { return entry.first == event.pointerId; });
  if (_pointerPositions.size() < 2) _lockedPanFocalPoint.reset();
  if (!_multiPointerGesture && _activePointer == event.pointerId) {
    // False, because a single cancelled pointer must not leave the view waiting for a
    // multi-pointer gesture to end.
    _cancelActiveCanvasPointerForViewportGesture(false);
  } else if (_multiPointerGesture && _downPointers.empty()) {
    _multiPointerGesture = false;
  }
}

// Resets the pointer's own fields only. The multi-pointer flag, the selection transform, the
// eraser timer and the tool remembered for the switch are left to the caller.
void InfiniteCanvasView::_clearActivePointer() {
  _activePointer.reset();
  _activePointerTool.reset();
  _activePointerKind.reset();
  _activePointerDevice.reset();
  _activePointerMoved = false;
  _manualViewportPan = false;
  _tapOnlyPointer = false;
  _pointerDownPosition.reset();
  _pointerDownTime.reset();
  _frozenStrokeMapper.reset();
}

// Nothing of the gesture is stored: a second pointer turned it into a
// viewport gesture, the tool changed or the view stopped taking input.
void InfiniteCanvasView::_cancelActiveCanvasPointerForViewportGesture(bool markMultiPointerGesture) {
  // While this is set, moves are ignored and releases only count down, until no pointer is left.
  _multiPointerGesture = markMultiPointerGesture;
  _clearActivePointer();
  _cancelCanvasEraserSwitchTimer();
  _cancelCanvasExtractLongPress();
  _clearExtractDragState();
  // Comes after the active pointer is cleared: the tool change it causes reaches
  // _handleCanvasToolChanged, which then finds no gesture and does not call this method again.
  _restoreCanvasToolAfterAutoSwitch();
  _finishDrawingPreviewSession(_interaction.liveStrokeId);
  _interaction._currentLaserTrace.reset();
  _finishLaserTrace();
  _clearEraseState();
  _interaction._tapeStart.reset();
  _interaction._tapeCurrent.reset();
  _interaction.lassoPoints.clear();
  _cancelSelectionTransform();
  _repaint();
}

void InfiniteCanvasView::_handlePanStart(const DrawingPointerEvent& event, InfiniteCanvasToolType tool) {
  switch (tool) {
    case InfiniteCanvasToolType::pen:
    case InfiniteCanvasToolType::ballPointPen:
    case InfiniteCanvasToolType::marker:
      _pushCanvasPredictionSample(event);
      _beginStroke(event, tool);
      break;
    case InfiniteCanvasToolType::eraser:
      if (const auto point = _globalToCanvas(event.globalPosition)) _startErase(*point);
      break;
    case InfiniteCanvasToolType::tape:
      if (const auto point = _globalToCanvas(event.globalPosition)) {
        // Both ends start at the same point; moves shift only the current end.
        _interaction._tapeStart = point;
        _interaction._tapeCurrent = point;
      }
      break;
    case InfiniteCanvasToolType::lasso:
      if (const auto point = _globalToCanvas(event.globalPosition)) _interaction.lassoPoints = {*point};
      break;
    case InfiniteCanvasToolType::laserPointer:
      // The trails lie above the stored content, which stays as it is.
      _startLaserTrace(event.globalPosition);
      update();
      // Returns past _repaint, as update() is enough when the stored content has not changed.
      return;
    default:
      return;
  }
  _repaint();
}

void InfiniteCanvasView::_handlePanUpdate(const DrawingPointerEvent& event, InfiniteCanvasToolType tool) {
  switch (tool) {
    case InfiniteCanvasToolType::pen:
    case InfiniteCanvasToolType::ballPointPen:
    case InfiniteCanvasToolType::marker:
      _pushCanvasPredictionSample(event);
      _extendStroke(event, tool);
      return;
    case InfiniteCanvasToolType::eraser:
      if (const auto point = _globalToCanvas(event.globalPosition)) _updateErase(*point);
      break;
    case InfiniteCanvasToolType::tape:
      if (const auto point = _globalToCanvas(event.globalPosition)) _interaction._tapeCurrent = point;
      break;
    case InfiniteCanvasToolType::autoExtract:
      // Reached only after the long press has fired, since until then _handlePointerMove either
      // returns or turns the gesture into a pan.
      if (const auto point = _globalToCanvas(event.globalPosition)) _updateCanvasExtractInteraction(*point);
      return;
    case InfiniteCanvasToolType::lasso: {
      const auto point = _globalToCanvas(event.globalPosition);
      auto& points = _interaction.lassoPoints;
      // Points at most 1 canvas unit from the last kept one are dropped. After (10, 10), the point
      // (10.6, 10.6) is about 0.85 away and is skipped, while (11, 11) is about 1.41 away and is
      // kept. Slow movement still adds points, as the distance runs from the kept point.
      if (!point || (!points.empty() && QLineF(points.back(), *point).length() <= 1)) return;
      points.push_back(*point);
      break;
    }
    case InfiniteCanvasToolType::laserPointer:
      _extendLaserTrace(event.globalPosition);
      update();
      return;
    default:
      return;
  }
  _repaint();
}

// The tap flag and pointer kind matter to the pen tools alone. Extraction is committed by the
// caller and falls to the default here.
QCoro::Task<void> InfiniteCanvasView::_handlePanEnd(InfiniteCanvasToolType tool, bool isTap, PointerKind kind) {
  switch (tool) {
    case InfiniteCanvasToolType::pen:
    case InfiniteCanvasToolType::ballPointPen:
    case InfiniteCanvasToolType::marker:
      co_await _commitDrawPathAsync(tool, isTap, kind);
      co_return;
    case InfiniteCanvasToolType::eraser:
      co_await _commitEraseAsync();
      co_return;
    case InfiniteCanvasToolType::tape:
      co_await _commitTapeAsync();
      co_return;
    case InfiniteCanvasToolType::laserPointer:
      _finishLaserTrace();
      co_return;
    case InfiniteCanvasToolType::lasso:
      _commitLassoSelection();
      co_return;
    default:
      co_return;
  }
}

void InfiniteCanvasView::_translateViewport(QPointF delta) {
  if (_isCardCanvasViewportLocked()) return;
  const QTransform& m = viewMatrix();
  // Adding to the translation entries moves the picture by delta in view units whatever the zoom:
  // at scale 2 a delta of 10 shifts the view by 10, which is 5 canvas units.
  _transformationController.set(QTransform(m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.m31() + delta.x(),
                                           m.m32() + delta.y(), m.m33()));
}

void InfiniteCanvasView::_bindCanvasToolWorker() {
  if (_params.toolSettings) {
    _cardCanvasToolWorker = _params.toolSettings->currentTool.subscribe([this](std::optional<InfiniteCanvasToolType>) {
      // The value handed over is ignored and the effective tool is asked for instead, which may be
      // none.
      if (const auto tool = _currentCanvasTool()) _handleCanvasToolChanged(*tool);
    });
  }
  if (!_canvasController) return;
  _canvasToolWorker =
      _canvasController->currentTool.subscribe([this](InfiniteCanvasToolType tool) { _handleCanvasToolChanged(tool); });
}

void InfiniteCanvasView::_handleCanvasToolChanged(InfiniteCanvasToolType tool) {
  // Runs even when no pointer is active: a selection with unsaved edits is stored and let go on a
  // change of tool.
  if (_selectionDirty) _clearSelection();
  _cancelExtractOnToolChange(tool);
  if (!_activePointer) return;
  // The pressure eraser's own switch keeps the gesture.
  if (_toolBeforeAutoEraser && tool == InfiniteCanvasToolType::eraser) return;
  _cancelActiveCanvasPointerForViewportGesture(false);
}

void InfiniteCanvasView::_handleLockedZoomPointerEvent() {
  if (!_isZoomLocked() || _downPointers.size() < 2 || !_zoomOverlayController) return;
  _zoomOverlayController->reportZoom(_params.viewportId, InfiniteCanvasController::zoomOf(viewMatrix()),
                                     _effectiveCanvasDisplayScale());
}

// Two fingers pan by their midpoint while the zoom is locked.
void InfiniteCanvasView::_handleLockedZoomPan() {
  // Forgetting the midpoint when the conditions fail keeps the next two-finger pan from jumping by
  // the distance between two separate gestures.
  if (_isCardCanvasViewportLocked() || !_isZoomLocked() || _pointerPositions.size() < 2) {
    _lockedPanFocalPoint.reset();
    return;
  }
  // Fingers at (100, 200) and (300, 200) have the midpoint (200, 200). If the second goes to (320,
  // 200) the midpoint becomes (210, 200) and the view pans by 10. The first call only records the
  // midpoint.
  const QPointF midpoint = (_pointerPositions[0].second + _pointerPositions[1].second) / 2;
  if (_lockedPanFocalPoint) {
    _translateViewport(midpoint - *_lockedPanFocalPoint);
    _repaint();
  }
  _lockedPanFocalPoint = midpoint;
}
