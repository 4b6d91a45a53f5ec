/*
 * Measures a countdown or a stopwatch as a base duration plus the clock time since the last start,
 * and publishes it in whole seconds. configure makes the timer visible, which start requires;
 * while it runs, a QTimer calls refreshTime to work the value out again. Pausing turns the shown
 * time into the new base, so the next start goes on from there.
 */
#include "controllers/study_timer_controller.h"

#include <algorithm>
#include <stdexcept>

namespace {

using std::chrono::milliseconds;

constexpr qint64 kLongestSeconds = 2147483647;

milliseconds clampedSeconds(qint64 seconds) { return std::chrono::seconds(std::clamp<qint64>(seconds, 0, kLongestSeconds)); }

}  // namespace

StudyTimerController::StudyTimerController(Clock clock) : _clock(std::move(clock)) {
  if (!_clock) {
    _clock = [] {
      return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    };
  }
}

milliseconds StudyTimerController::_ceilToSeconds(milliseconds duration) {
  const qint64 ms = duration.count();
  // Rounds up so that a countdown shows zero only once it is over: 1 ms left reads as 1 s, 1001 ms
  // as 2 s. A negative duration becomes 0 in clampedSeconds.
  return clampedSeconds(ms <= 0 ? ms / 1000 : (ms + 999) / 1000);
}

milliseconds StudyTimerController::_floorToSeconds(milliseconds duration) {
  const qint64 ms = duration.count();
  return clampedSeconds(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

void StudyTimerController::_validateConfiguration(const StudyTimerConfiguration& configuration) {
  if (configuration.mode == StudyTimerMode::stopwatch) return;
  if (configuration.duration <= milliseconds(0) || configuration.duration > longestCountdown) {
    throw std::invalid_argument("duration: 倒计时时长必须在 00:00:01 到 59:59:59 之间");
  }
}

void StudyTimerController::configure(const StudyTimerConfiguration& configuration) {
  // Checked before anything is touched, so a refused configuration leaves a running timer running.
  _validateConfiguration(configuration);
  _cancelRefreshTimer();
  mode.set(configuration.mode);
  configuredDuration.set(configuration.mode == StudyTimerMode::countdown ? configuration.duration : milliseconds(0));
  displayedDuration.set(configuredDuration.value());
  status.set(StudyTimerStatus::ready);
  hasPendingCompletion.set(false);
  _startedAt.reset();
  _baseDuration = displayedDuration.value();
  isVisible.set(true);
}

void StudyTimerController::start() {
  if (!isVisible.value() || isRunning()) return;
  // A finished countdown stays at zero and cannot start again until reset or configure gives it
  // time.
  if (mode.value() == StudyTimerMode::countdown && displayedDuration.value() <= milliseconds(0)) return;
  _baseDuration = displayedDuration.value();
  _startedAt = _clock();
  status.set(StudyTimerStatus::running);
  _startRefreshTimer();
}

void StudyTimerController::pause() {
  if (!isRunning()) return;
  // Brings the display up to this moment. That may finish the countdown, hence the second check:
  // without it, finished would be overwritten by paused.
  refreshTime();
  if (!isRunning()) return;
  status.set(StudyTimerStatus::paused);
  _startedAt.reset();
  _baseDuration = displayedDuration.value();
  _cancelRefreshTimer();
}

void StudyTimerController::reset() {
  _cancelRefreshTimer();
  displayedDuration.set(mode.value() == StudyTimerMode::countdown ? configuredDuration.value() : milliseconds(0));
  status.set(StudyTimerStatus::ready);
  hasPendingCompletion.set(false);
  _startedAt.reset();
  _baseDuration = displayedDuration.value();
}

void StudyTimerController::closeTimer() {
  _cancelRefreshTimer();
  isVisible.set(false);
  status.set(StudyTimerStatus::ready);
  hasPendingCompletion.set(false);
  _startedAt.reset();
}

void StudyTimerController::refreshTime() {
  if (!isRunning() || !_startedAt) return;
  const milliseconds elapsed = _clock() - *_startedAt;
  if (mode.value() == StudyTimerMode::stopwatch) {
    displayedDuration.set(_floorToSeconds(_baseDuration + elapsed));
    return;
  }
  const milliseconds left = _baseDuration - elapsed;
  if (left > milliseconds(0)) {
    displayedDuration.set(_ceilToSeconds(left));
    return;
  }
  // hasPendingCompletion is set last, so whoever reacts to it finds the display at zero and the
  // status finished. It stays set until consumeCompletion, reset, configure or closeTimer clears
  // it.
  displayedDuration.set(milliseconds(0));
  status.set(StudyTimerStatus::finished);
  _startedAt.reset();
  _cancelRefreshTimer();
  hasPendingCompletion.set(true);
}

void StudyTimerController::_startRefreshTimer() {
  _cancelRefreshTimer();
  _refreshTimer = std::make_unique<QTimer>();
  _refreshTimer->setInterval(refreshInterval);
  QObject::connect(_refreshTimer.get(), &QTimer::timeout, [this] { refreshTime(); });
  _refreshTimer->start();
}

void StudyTimerController::_cancelRefreshTimer() {
  // Deleted later: this may run inside the timer's own timeout.
  if (!_refreshTimer) return;
  // Stopped at once so that no further tick comes before the deletion; release leaves the pointer
  // null, which makes a second call do nothing.
  _refreshTimer->stop();
  _refreshTimer.release()->deleteLater();
}
