#pragma once

#include "toolkit/rx/rx.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

enum class StudyTimerMode { countdown, stopwatch };
enum class StudyTimerStatus { ready, running, paused, finished };

// What the setup dialog chose: a countdown of some length or a stopwatch.
struct StudyTimerConfiguration {
  StudyTimerMode mode = StudyTimerMode::countdown;
  std::chrono::milliseconds duration{0};
};

// The study timer of one workspace visit, never stored. Its time comes from
// a monotonic clock, so neither late ticks nor a change of the wall clock
// move it.
class StudyTimerController {
 public:
  using Clock = std::function<std::chrono::milliseconds()>;
  static constexpr std::chrono::milliseconds refreshInterval{200};
  static constexpr std::chrono::seconds longestCountdown{59 * 3600 + 59 * 60 + 59};

  // The clock gives a monotonic time; by default the steady clock.
  explicit StudyTimerController(Clock clock = {});

  // Raises std::invalid_argument for a countdown outside 1 s to 59:59:59,
  // changing nothing.
  void configure(const StudyTimerConfiguration& configuration);
  void start();
  void pause();
  void reset();
  void closeTimer();
  void refreshTime();
  void consumeCompletion() { hasPendingCompletion.set(false); }
  bool isRunning() const { return status.value() == StudyTimerStatus::running; }
  void onClose() { _cancelRefreshTimer(); }

  static std::chrono::milliseconds _ceilToSeconds(std::chrono::milliseconds duration);
  static std::chrono::milliseconds _floorToSeconds(std::chrono::milliseconds duration);

  tk::Rx<StudyTimerMode> mode{StudyTimerMode::countdown};
  tk::Rx<std::chrono::milliseconds> configuredDuration{std::chrono::minutes(30)};
  tk::Rx<std::chrono::milliseconds> displayedDuration{std::chrono::minutes(30)};
  tk::Rx<StudyTimerStatus> status{StudyTimerStatus::ready};
  tk::Rx<bool> isVisible{false};
  tk::Rx<bool> hasPendingCompletion{false};

 private:
  static void _validateConfiguration(const StudyTimerConfiguration& configuration);
  void _startRefreshTimer();
  void _cancelRefreshTimer();

  Clock _clock;
  std::optional<std::chrono::milliseconds> _startedAt;
  std::chrono::milliseconds _baseDuration{0};
  std::unique_ptr<QTimer> _refreshTimer;
};
