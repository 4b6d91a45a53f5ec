#pragma once

#include "folira/canvas_text_editor/periodic_timer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace tk::test {

// Periodic timers on a clock that moves only when the test says so; a tick
// that restarts its timer counts its new period from the tick's time.
class ManualTimers {
 public:
  using Ms = std::chrono::milliseconds;

  PeriodicTimerFactory factory() {
    return [this] { return std::make_unique<Timer>(*this); };
  }

  Ms now() const { return _now; }

  void advanceBy(Ms step) { advanceTo(_now + step); }

  void advanceTo(Ms until) {
    for (Timer* due = _nextDue(until); due; due = _nextDue(until)) {
      _now = due->next;
      due->next += due->interval;
      due->tick();
    }
    _now = until;
  }

 private:
  struct Timer final : PeriodicTimer {
    explicit Timer(ManualTimers& owner) : owner(owner) { owner._timers.push_back(this); }
    ~Timer() override { std::erase(owner._timers, this); }
    void start(Ms period, std::function<void()> callback) override {
      interval = period;
      tick = std::move(callback);
      next = owner._now + period;
      running = true;
    }
    void stop() override { running = false; }

    ManualTimers& owner;
    Ms interval{0};
    Ms next{0};
    std::function<void()> tick;
    bool running = false;
  };

  Timer* _nextDue(Ms until) const {
    Timer* first = nullptr;
    for (Timer* timer : _timers)
      if (timer->running && timer->next <= until && (!first || timer->next < first->next)) first = timer;
    return first;
  }

  Ms _now{0};
  std::vector<Timer*> _timers;
};

}  // namespace tk::test
