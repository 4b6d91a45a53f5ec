/*
 * Passes pointer events and selection questions from a host view into the canvas that has filled
 * the slots, and mind-map calls the other way into callbacks the host has set. Each call tests its
 * std::function before using it, so with nothing attached events are dropped and questions answer
 * false. _attach swaps in the whole slot set together with its owner token, and _detach empties
 * the set only for that same token.
 */
#include "pages/study/canvas/infinite_canvas_pointer_dispatcher.h"

void InfiniteCanvasPointerDispatcher::dispatchPointerDown(const DrawingPointerEvent& event) const {
  if (_canvas.onPointerDown) _canvas.onPointerDown(event);
}

void InfiniteCanvasPointerDispatcher::dispatchPointerMove(const DrawingPointerEvent& event) const {
  if (_canvas.onPointerMove) _canvas.onPointerMove(event);
}

void InfiniteCanvasPointerDispatcher::dispatchPointerCancel(const DrawingPointerEvent& event) const {
  if (_canvas.onPointerCancel) _canvas.onPointerCancel(event);
}

// The event comes by value because the handler takes it by reference: this coroutine's own copy
// lives until the awaited handler has finished, even if the caller's event is gone by then.
QCoro::Task<void> InfiniteCanvasPointerDispatcher::dispatchPointerUp(DrawingPointerEvent event) const {
  if (!_canvas.onPointerUp) co_return;
  // A copy: the canvas may detach while its release is being stored.
  const auto handler = _canvas.onPointerUp;
  co_await handler(event);
}

bool InfiniteCanvasPointerDispatcher::hitTestSelectionTransform(QPointF point,
                                                                std::optional<InfiniteCanvasToolType> tool) const {
  // The slot may answer nullopt, which counts as no hit. An empty slot ends the test before the
  // call, since calling an empty std::function throws.
  return _canvas.onHitTestSelectionTransform && _canvas.onHitTestSelectionTransform(point, tool).value_or(false);
}

bool InfiniteCanvasPointerDispatcher::hitTestAutoExtract(QPointF point) const {
  return _canvas.onHitTestAutoExtract && _canvas.onHitTestAutoExtract(point);
}

bool InfiniteCanvasPointerDispatcher::hasCanvasSelection() const {
  return _canvas.onHasCanvasSelection && _canvas.onHasCanvasSelection();
}

void InfiniteCanvasPointerDispatcher::clearCanvasSelection() const {
  if (_canvas.onClearCanvasSelection) _canvas.onClearCanvasSelection();
}

void InfiniteCanvasPointerDispatcher::hideCanvasTransientOverlays() const {
  if (_canvas.onHideCanvasTransientOverlays) _canvas.onHideCanvasTransientOverlays();
}

void InfiniteCanvasPointerDispatcher::setMindMapToolbarCallbacks(std::function<void()> clearSelection,
                                                                 std::function<void()> hideToolbar) {
  _onClearMindMapSelection = std::move(clearSelection);
  _onHideMindMapToolbar = std::move(hideToolbar);
}

void InfiniteCanvasPointerDispatcher::hideMindMapToolbar() const {
  if (_onHideMindMapToolbar) _onHideMindMapToolbar();
}

void InfiniteCanvasPointerDispatcher::clearMindMapSelection() const {
  if (_onClearMindMapSelection) _onClearMindMapSelection();
}

void InfiniteCanvasPointerDispatcher::_attach(const void* owner, CanvasSlots slots) {
  _owner = owner;
  _canvas = std::move(slots);
}

// The host's hide-toolbar callback stays; its clear-selection callback goes
// with the canvas it served.
void InfiniteCanvasPointerDispatcher::_detach(const void* owner) {
  // The null test matters because _owner is null while nothing is attached, and a null token would
  // otherwise count as the owner.
  if (!owner || _owner != owner) return;
  _owner = nullptr;
  _canvas = {};
  _onClearMindMapSelection = nullptr;
}
