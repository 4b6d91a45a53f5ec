/*
 * Runs a replaceable callback from a QTimer whose timeout is connected once; a new start swaps the
 * callback and restarts the interval.
 */
#include "folira/canvas_text_editor/periodic_timer.h"

PeriodicTimerFactory QtPeriodicTimer::factory() {
  return [] { return std::make_unique<QtPeriodicTimer>(); };
}

QtPeriodicTimer::QtPeriodicTimer() {
  QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] { _tick(); });
}

void QtPeriodicTimer::start(std::chrono::milliseconds interval, std::function<void()> tick) {
  _tick = std::move(tick);
  _timer.start(interval);
}
