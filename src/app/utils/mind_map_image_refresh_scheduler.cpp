#include "utils/mind_map_image_refresh_scheduler.h"

MindMapImageRefreshScheduler::MindMapImageRefreshScheduler() {
  const auto prepare = [this](QTimer& timer, int delayMs, bool allowDowngrade) {
    timer.setSingleShot(true);
    timer.setInterval(delayMs);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this, allowDowngrade] {
      if (!_disposed && _callback) _callback(allowDowngrade);
    });
  };
  prepare(_quickTimer, quickDelayMs, false);
  prepare(_settleTimer, settleDelayMs, true);
}

void MindMapImageRefreshScheduler::schedule(std::function<void(bool)> callback) {
  if (_disposed) return;
  _callback = std::move(callback);
  _quickTimer.start();
  _settleTimer.start();
}

void MindMapImageRefreshScheduler::dispose() {
  _disposed = true;
  _quickTimer.stop();
  _settleTimer.stop();
}
