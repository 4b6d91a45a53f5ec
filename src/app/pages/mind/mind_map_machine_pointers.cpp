/*
 * Turns pointer down, move, up and cancel events into taps, long presses and drags on the mind
 * map. One pointer at a time is active. Its press either starts a gesture on a selected object at
 * once, turns into a node drag when the long-press timer fires, or ends as a light tap handed on
 * at release. `_state` says which gesture runs, and moves and releases are dispatched on it.
 * Panning is shared with the viewer through the controller's `isPanEnabled`, so each path that
 * switches it off has to lead to one that switches it on again.
 */
#include "controllers/mind_map_controller_impl.h"
#include "pages/mind/mind_map_machine.h"

#include <QLineF>

namespace {

double distance(QPointF a, QPointF b) { return QLineF(a, b).length(); }

}  // namespace

// How far a press may drift, in global coordinates, and still be a tap. `pointerMove` uses the
// same limit to give up a pan hold, so a press that has become a pan can't have its hold last
// longer than its chance to be a tap.
double MindMapMachine::tapSlop(PointerKind kind) {
  if (isStylus(kind)) return 14;
  return kind == PointerKind::touch ? 12 : 2;
}

std::chrono::milliseconds MindMapMachine::longestLightTap(PointerKind kind) {
  return std::chrono::milliseconds(kind == PointerKind::mouse ? 220 : 450);
}

void MindMapMachine::entry() {
  _hideToolbar();
  _hideFreeTextEditor();
  _hideEditor();
}

void MindMapMachine::leave() {
  _resetNodeDoubleTap();
  _longPressTimer.stop();
  _activePointer.reset();
  _activePointerKind.reset();
  _pointerSessions.clear();
  // Forced and after the frame: the viewer that leaves may be rebuilding.
  _isPanDisabledForTapCandidate = false;
  // Captures the controller weakly and not `this`, because the machine may be destroyed before the
  // event loop runs the timer.
  QTimer::singleShot(0, [weak = std::weak_ptr(controller)] {
    if (const auto maps = weak.lock()) maps->isPanEnabled.set(true);
  });
  _hideToolbar();
  _hideFreeTextEditor();
  _hideEditor();
  _hideDragActionHint();
}

// Goes from global to canvas-widget coordinates, then back through the view transform. With scale
// 2 and offset (10, 20), widget point (110, 60) becomes canvas point (50, 20). Empty when the
// canvas widget is gone or the transform can't be inverted, so callers must check it.
std::optional<QPointF> MindMapMachine::_globalToCanvasPos(QPointF global) const {
  if (!controller->canvasKey) return std::nullopt;
  bool invertible = false;
  const QTransform inverse = controller->transformationController.value().inverted(&invertible);
  if (!invertible) return std::nullopt;
  return inverse.map(QPointF(controller->canvasKey->mapFromGlobal(global)));
}

void MindMapMachine::_setPanEnabled(bool enabled) {
  if (controller->isPanEnabled.value() != enabled) controller->isPanEnabled.set(enabled);
}

// Records a hold only if panning was on. If something else had already switched it off, the flag
// stays clear and the later restore leaves that decision alone.
void MindMapMachine::_takeTapCandidatePanHold() {
  if (!controller->isPanEnabled.value()) return;
  _isPanDisabledForTapCandidate = true;
  _setPanEnabled(false);
}

// Clears the hold in any case, but switches panning on only when no gesture runs and no free text
// waits to be dragged. `force` skips the check that a hold was taken, not these two conditions.
void MindMapMachine::_restorePanAfterPointerTapCandidate(bool force) {
  if (!_isPanDisabledForTapCandidate && !force) return;
  _isPanDisabledForTapCandidate = false;
  if (_state == _State::none && !_pendingFreeText) _setPanEnabled(true);
}

void MindMapMachine::pointerDown(const DrawingPointerEvent& event) {
  if (freeTextEditor()) return;
  // A further contact gets no session of its own. It ends the first one's chance to be a long
  // press or tap and releases the pan hold, so that both contacts can move the view.
  if (_activePointer) {
    _longPressTimer.stop();
    _restorePanAfterPointerTapCandidate();
    for (auto& [id, session] : _pointerSessions) session.hadMultiTouch = true;
    return;
  }
  _activePointer = event.pointerId;
  _activePointerKind = event.kind;
  _pointerSessions[event.pointerId] = {event.globalPosition, event.timestamp, event.kind, false};
  _pointerDownPosition = event.globalPosition;
  _lastPointerPosition = event.globalPosition;
  _pointerDownTime = event.timestamp;
  // Read before the toolbar is hidden on the next line. The tap handler needs it at release, when
  // the toolbar is already gone.
  _toolbarWasOpenAtPointerDown = bool(_toolbarEntry);
  if (_toolbarEntry) _hideToolbar();
  _longPressPointer = event.pointerId;
  _longPressTimer.start(longPressMs);
  const auto point = _globalToCanvasPos(event.globalPosition);
  // Keeps the small drift of a tap from panning the map: for a stylus anywhere, for touch only
  // over a node.
  if (isStylus(event.kind) || (event.kind == PointerKind::touch && point && controller->checkIsOverNode(*point)))
    _takeTapCandidatePanHold();
  if (_state != _State::none || !point) return;
  // A branch button toggles on release, as a tap.
  if (controller->checkIsOverBranchButton(*point)) {
    _longPressTimer.stop();
    return;
  }
  if (!_startSelectedObjectGesture(*point)) return;
  _hideToolbar();
  _longPressTimer.stop();
  // Drops the tap hold before panning goes off for the gesture. With the flag clear, an unforced
  // restore returns early and can't switch panning back on halfway through the drag.
  _restorePanAfterPointerTapCandidate();
  _setPanEnabled(false);
}

// The timer may fire after the pointer was lifted or another gesture began, hence the check. The
// drag starts from the latest position, which may differ from the press by up to `longPressSlop`.
void MindMapMachine::_handleLongPress(int pointerId) {
  if (_activePointer != pointerId || _state != _State::none) return;
  _restorePanAfterPointerTapCandidate();
  _handleDragStart(_lastPointerPosition);
}

void MindMapMachine::pointerMove(QWidget* context, const DrawingPointerEvent& event) {
  if (_activePointer != event.pointerId) return;
  _lastPointerPosition = event.globalPosition;
  if (_longPressTimer.isActive() && distance(event.globalPosition, _pointerDownPosition) > longPressSlop)
    _longPressTimer.stop();
  if (_state == _State::none &&
      distance(event.globalPosition, _pointerDownPosition) > tapSlop(_activePointerKind.value_or(event.kind)))
    _restorePanAfterPointerTapCandidate();
  const auto point = _globalToCanvasPos(event.globalPosition);
  // A pressed free text becomes a drag only beyond `longPressSlop`. The move that crosses the
  // limit is applied at once, so the text doesn't wait for the next event.
  if (_state == _State::none && _pendingFreeText) {
    if (distance(event.globalPosition, _pointerDownPosition) > longPressSlop && point) {
      _startPendingFreeTextDrag();
      _handleFreeTextDragMoving(*point);
    }
    return;
  }
  if (!point) return;
  switch (_state) {
    case _State::draggingNode:
      _handleDragMoving(context, event.globalPosition);
      break;
    case _State::draggingBoard:
      _handleBoardDragMoving(*point);
      break;
    case _State::resizingBoard:
      _handleBoardResizeMoving(*point);
      break;
    case _State::draggingFreeText:
      _handleFreeTextDragMoving(*point);
      break;
    case _State::resizingNode:
      _handleResizeMoving(*point);
      break;
    case _State::none:
      break;
  }
}

// Both limits are inclusive: a touch released after 450 ms and 12 away is a tap, while a mouse
// press held for 300 ms is not. The pointer's own session is preferred, with the active pointer's
// fields as fallback.
bool MindMapMachine::_isPointerLightTap(const DrawingPointerEvent& up) const {
  const auto session = _pointerSessions.find(up.pointerId);
  const QPointF downPosition = session != _pointerSessions.end() ? session->second.downPosition : _pointerDownPosition;
  const auto downTime = session != _pointerSessions.end() ? session->second.downTime : _pointerDownTime;
  const PointerKind kind =
      session != _pointerSessions.end() ? session->second.kind : _activePointerKind.value_or(up.kind);
  return up.timestamp - downTime <= longestLightTap(kind) && distance(downPosition, up.globalPosition) <= tapSlop(kind);
}

void MindMapMachine::pointerUp(QWidget* context, const DrawingPointerEvent& event) {
  if (_activePointer == event.pointerId) {
    _lastPointerPosition = event.globalPosition;
    _longPressTimer.stop();
    _restorePanAfterPointerTapCandidate();
    // The free text was pressed but never dragged. The restore above skipped panning because the
    // text was still pending, so it is switched on here.
    if (_state == _State::none && _pendingFreeText) {
      _pendingFreeText.reset();
      _setPanEnabled(true);
    }
    const auto session = _pointerSessions.find(event.pointerId);
    const bool multiTouch = session != _pointerSessions.end() && session->second.hadMultiTouch;
    const bool lightTap = _isPointerLightTap(event) && !multiTouch;
    if (!lightTap) _resetNodeDoubleTap();
    switch (_state) {
      case _State::draggingFreeText:
        _handleFreeTextDragEnd();
        break;
      case _State::resizingBoard:
        _handleBoardResizeEnd();
        break;
      case _State::draggingBoard:
        _handleBoardDragEnd();
        break;
      case _State::draggingNode:
        _handleDragEnd(event.globalPosition);
        break;
      case _State::none:
        if (lightTap) _handleClickOnStateNone(context, event.globalPosition, event.timestamp);
        break;
      case _State::resizingNode:
        _handleResizeEnd();
        break;
    }
  }
  // Comes last, because the light-tap check reads the session and the node tap handler reads
  // `_activePointerKind`.
  _clearPointerTracking(event.pointerId);
}

void MindMapMachine::pointerCancel(const DrawingPointerEvent& event) {
  _resetNodeDoubleTap();
  if (_activePointer == event.pointerId) {
    _longPressTimer.stop();
    _cancelActiveInteraction();
    _restorePanAfterPointerTapCandidate();
    // A running gesture switched panning off without a hold, so the restore above wouldn't bring
    // it back.
    _setPanEnabled(true);
  }
  _clearPointerTracking(event.pointerId);
}

// Forgetting the pointers makes their later moves and releases match nothing, so the fingers still
// down can't act on the map.
void MindMapMachine::cancelForShortcutGestureTakeover() {
  _longPressTimer.stop();
  _cancelActiveInteraction();
  _activePointer.reset();
  _activePointerKind.reset();
  _pointerSessions.clear();
  _restorePanAfterPointerTapCandidate(true);
}

void MindMapMachine::clearSelectionFromCanvas() {
  controller->clearSelectedNode(false);
  controller->clearSelectedBackgroundBoard();
  controller->clearSelectedFreeText();
  _hideToolbar();
}

void MindMapMachine::_clearPointerTracking(int pointerId) {
  _pointerSessions.erase(pointerId);
  if (_activePointer == pointerId) {
    _activePointer.reset();
    _activePointerKind.reset();
  }
}

// Puts back what the gesture changed instead of committing it: a resized node gets its starting
// size and its tree is laid out again.
void MindMapMachine::_cancelActiveInteraction() {
  _cancelBoardAndFreeTextGestures();
  if (_state == _State::resizingNode) {
    if (const auto node = controller->selectedNode) {
      controller->calculateOptimalSize(*node, _resizeStartWidth, _resizeStartHeight);
      controller->repositeRelatedTree(*node);
    }
  }
  if (_state == _State::draggingNode) {
    if (const auto node = controller->draggingNode) {
      // `dragMove` takes an offset, not a target. A node dragged from (100, 50) to (130, 40) is
      // moved by (-30, 10).
      const QPointF back = controller->dragStartPosition - QPointF(node->position);
      if (!back.isNull()) controller->dragMove(*node, back);
      controller->dragFinished(node);
    }
    controller->clearSelectedNode(false);
  }
  _dragTargetNode.reset();
  _siblingDropTarget.reset();
  _hideDragActionHint();
  _state = _State::none;
}

void MindMapMachine::_resetNodeDoubleTap() {
  _lastNodeTapId.reset();
  _lastNodeTapTimeStamp.reset();
  _lastNodeTapPosition.reset();
  _lastNodeTapKind.reset();
}
