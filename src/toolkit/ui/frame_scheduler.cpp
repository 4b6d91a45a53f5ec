#include "toolkit/ui/frame_scheduler.h"

#include <QEvent>
#include <QTimer>

namespace tk {

FrameScheduler::FrameScheduler(QWidget* view) : _view(view) {
  _fallback.setSingleShot(true);
  _fallback.setInterval(fallbackMs);
  connect(&_fallback, &QTimer::timeout, this, [this] { flush(); });
}

void FrameScheduler::afterNextFrame(std::function<void()> callback) {
  _pending.push_back(std::move(callback));
  if (!windowVisible()) {
    scheduleFlush();
    return;
  }
  watchWindow();
  _view->update();
}

void FrameScheduler::watchWindow() {
  if (!_fallback.isActive()) _fallback.start();
  QWidget* window = _view->window();
  if (_watchedWindow != window) {
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
    _watchedWindow = window;
    window->installEventFilter(this);
  }
  QWindow* handle = window->windowHandle();
  if (_watchedHandle != handle && handle != nullptr) {
    if (_watchedHandle) _watchedHandle->removeEventFilter(this);
    _watchedHandle = handle;
    handle->installEventFilter(this);
  }
}

bool FrameScheduler::eventFilter(QObject* watched, QEvent* event) {
  // The window paints its dirty widgets while it handles these events (an
  // update, or its first exposure); the flush is queued behind them, so the
  // callbacks see the frame done.
  const bool painting = (watched == _watchedWindow && event->type() == QEvent::UpdateRequest) ||
                        (watched == _watchedHandle && event->type() == QEvent::Expose);
  if (painting && !_pending.empty()) scheduleFlush();
  return false;
}

void FrameScheduler::scheduleFlush() {
  if (_flushScheduled) return;
  _flushScheduled = true;
  QTimer::singleShot(0, this, [this] { flush(); });
}

bool FrameScheduler::windowVisible() const { return _view && _view->window()->isVisible(); }

void FrameScheduler::flush() {
  _flushScheduled = false;
  _fallback.stop();
  // A callback may ask for the next frame again; that one waits.
  auto callbacks = std::exchange(_pending, {});
  for (auto callback = callbacks.begin(); callback != callbacks.end(); ++callback) {
    const bool wasVisible = windowVisible();
    (*callback)();
    if (!wasVisible && windowVisible()) {
      // The window was just shown: its first real frame is the next one,
      // and the callbacks after this one wait for it.
      _pending.insert(_pending.begin(), std::next(callback), callbacks.end());
      watchWindow();
      _view->update();
      return;
    }
  }
}

}  // namespace tk
