/*
 * Flips a visibility flag from an injected timer and announces each phase; the tick captures this
 * object, so the timer must not outlive it.
 */
#include "folira/canvas_text_editor/cursor_blink_controller.h"

CursorBlinkController::CursorBlinkController(std::unique_ptr<PeriodicTimer> timer) : _timer(std::move(timer)) {}

void CursorBlinkController::start() {
  _timer->stop();
  _isVisible = true;
  notifier.notify();
  _timer->start(period, [this] {
    _isVisible = !_isVisible;
    notifier.notify();
  });
}

void CursorBlinkController::dispose() { _timer->stop(); }
