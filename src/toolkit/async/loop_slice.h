#pragma once

#include "toolkit/async/next_loop_turn.h"

#include <QElapsedTimer>

#include <chrono>
#include <coroutine>

namespace tk {

// Long work on the event loop awaits turn() between its small steps: once
// the slice of time is used up, the loop gets a turn (input, paints) and a
// new slice begins; before that the work goes on at once. The loop then
// waits about one slice at most, whatever the work's size.
class LoopSlice {
 public:
  static constexpr std::chrono::milliseconds defaultSlice{8};

  explicit LoopSlice(std::chrono::milliseconds slice = defaultSlice) : _slice(slice.count()) { _clock.start(); }

  bool isUsedUp() const { return _clock.elapsed() >= _slice; }

  class Turn {
   public:
    explicit Turn(LoopSlice& slice) : _owner(slice) {}
    bool await_ready() const { return !_owner.isUsedUp(); }
    void await_suspend(std::coroutine_handle<> awaiter) const { NextLoopTurn().await_suspend(awaiter); }
    // Also reached without a suspension, while the slice lasts: a restart
    // there would never let the slice run out.
    void await_resume() const {
      if (_owner.isUsedUp()) _owner._clock.restart();
    }

   private:
    LoopSlice& _owner;
  };

  Turn turn() { return Turn(*this); }

 private:
  qint64 _slice;
  QElapsedTimer _clock;
};

}  // namespace tk
