#include "toolkit/ui/frame_scheduler.h"

#include <QEvent>
#include <QTimer>

namespace tk {

FrameScheduler::FrameScheduler(QWidget* view) : _view(view) {}

void FrameScheduler::afterNextFrame(std::function<void()> callback) {
  _pending.push_back(std::move(callback));
  if (!_view || !_view->window()->isVisible()) {
    scheduleFlush();
    return;
  }
  watchWindow();
  _view->update();
}

void FrameScheduler::watchWindow() {
  QWidget* window = _view->window();
  if (_watchedWindow == window) return;
  if (_watchedWindow) _watchedWindow->removeEventFilter(this);
  _watchedWindow = window;
  window->installEventFilter(this);
}

bool FrameScheduler::eventFilter(QObject* watched, QEvent* event) {
  // The window paints its dirty widgets while it handles this event; the
  // flush is queued behind it, so the callbacks see the frame done.
  if (watched == _watchedWindow && event->type() == QEvent::UpdateRequest && !_pending.empty()) scheduleFlush();
  return false;
}

void FrameScheduler::scheduleFlush() {
  if (_flushScheduled) return;
  _flushScheduled = true;
  QTimer::singleShot(0, this, [this] { flush(); });
}

void FrameScheduler::flush() {
  _flushScheduled = false;
  // A callback may ask for the next frame again; that one waits.
  const auto callbacks = std::exchange(_pending, {});
  for (const auto& callback : callbacks) callback();
}

}  // namespace tk
