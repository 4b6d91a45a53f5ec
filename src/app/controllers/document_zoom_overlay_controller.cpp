/*
 * Tracks a zoom badge, a lock and a hide timer per viewport index. Badge changes go through
 * _setState, which stores the state and raises revision for listeners; showing a badge normally
 * starts a single-shot timer that later hides it through the same path. The three maps share the
 * viewport index as key, so closing a viewport has to renumber them together.
 */
#include "controllers/document_zoom_overlay_controller.h"

namespace {

// Drops the entry of the index and moves the later ones down by one.
template <typename Value>
void removeIndex(std::map<int, Value>& entries, int index) {
  // Built in a new map, as keys cannot change in place. Removing 1 from {0, 1, 2} keeps 0 and
  // turns 2 into 1; the gap left by the removed key prevents collisions.
  std::map<int, Value> shifted;
  for (auto& [key, value] : entries) {
    if (key == index) continue;
    shifted.emplace(key > index ? key - 1 : key, std::move(value));
  }
  entries = std::move(shifted);
}

}  // namespace

void DocumentZoomOverlayController::reportZoom(int viewport, double zoom, std::optional<double> screenPixelsPerMillimeter) {
  // Without a measured value the ratio comes out as the zoom itself; with about 5.67 pixels per
  // millimetre it is about 2, whatever the zoom.
  const double pixels = screenPixelsPerMillimeter.value_or(zoom * pixelsPerMillimeterAtZoom1);
  _setState(viewport, {.zoom = zoom,
                       .realSizeRatio = pixels / pixelsPerMillimeterAtZoom1,
                       .locked = isLocked(viewport),
                       .visible = true});
  _scheduleHide(viewport);
}

bool DocumentZoomOverlayController::isLocked(int viewport) const {
  const auto found = _locks.find(viewport);
  return found != _locks.end() && found->second;
}

std::optional<DocumentZoomOverlayState> DocumentZoomOverlayController::stateOf(int viewport) const {
  const auto found = _states.find(viewport);
  if (found == _states.end()) return std::nullopt;
  return found->second;
}

void DocumentZoomOverlayController::toggleLock(int viewport) {
  const bool locked = !isLocked(viewport);
  _cancelHide(viewport);
  // Kept apart from the badge state because reportZoom rebuilds that state from scratch and asks
  // isLocked for the lock.
  _locks[viewport] = locked;
  DocumentZoomOverlayState state = stateOf(viewport).value_or(DocumentZoomOverlayState{});
  state.visible = true;
  state.locked = locked;
  _setState(viewport, state);
  _scheduleHide(viewport);
}

void DocumentZoomOverlayController::holdVisible(int viewport) {
  auto state = stateOf(viewport);
  if (!state) return;
  _cancelHide(viewport);
  state->visible = true;
  _setState(viewport, *state);
}

void DocumentZoomOverlayController::keepVisible(int viewport) {
  auto state = stateOf(viewport);
  if (!state) return;
  state->visible = true;
  _setState(viewport, *state);
  _scheduleHide(viewport);
}

void DocumentZoomOverlayController::resumeAutoHide(int viewport) {
  if (stateOf(viewport)) _scheduleHide(viewport);
}

void DocumentZoomOverlayController::removeViewport(int viewport) {
  // Timers carry their old index in the callback, so those at or after the closed viewport cannot
  // be renumbered and are dropped.
  std::erase_if(_hideTimers, [viewport](const auto& entry) { return entry.first >= viewport; });
  removeIndex(_states, viewport);
  removeIndex(_locks, viewport);
  // The badges that moved hide afresh at their new index.
  for (const auto& [index, state] : _states) {
    if (index >= viewport && state.visible) _scheduleHide(index);
  }
  revision.set(revision.value() + 1);
}

void DocumentZoomOverlayController::onClose() { _hideTimers.clear(); }

void DocumentZoomOverlayController::_setState(int viewport, DocumentZoomOverlayState state) {
  _states[viewport] = state;
  revision.set(revision.value() + 1);
}

void DocumentZoomOverlayController::_scheduleHide(int viewport) {
  // Restarts the delay, so repeated zoom changes keep the badge up until the last one is
  // hideDelayMs old.
  _cancelHide(viewport);
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setInterval(hideDelayMs);
  QObject::connect(timer.get(), &QTimer::timeout, [this, viewport] { _hide(viewport); });
  timer->start();
  _hideTimers[viewport] = std::move(timer);
}

void DocumentZoomOverlayController::_hide(int viewport) {
  // Leaves the fired timer in _hideTimers: erasing it here would delete the QTimer while it is
  // still emitting timeout.
  if (auto state = stateOf(viewport)) {
    state->visible = false;
    _setState(viewport, *state);
  }
}

void DocumentZoomOverlayController::_cancelHide(int viewport) { _hideTimers.erase(viewport); }
