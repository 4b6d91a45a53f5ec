#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// A timer that runs its tick at a fixed interval until stopped. The editor
// asks a factory for its timers, so that a test can step time by hand.
class PeriodicTimer {
 public:
  virtual ~PeriodicTimer() = default;
  // Replaces any running period.
  virtual void start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
  virtual void stop() = 0;
};

using PeriodicTimerFactory = std::function<std::unique_ptr<PeriodicTimer>()>;

// On the calling thread's event loop.
class QtPeriodicTimer final : public PeriodicTimer {
 public:
  static PeriodicTimerFactory factory();

  QtPeriodicTimer();

  void start(std::chrono::milliseconds interval, std::function<void()> tick) override;
  void stop() override { _timer.stop(); }

 private:
  QTimer _timer;
  std::function<void()> _tick;
};
