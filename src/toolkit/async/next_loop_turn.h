#pragma once

#include "toolkit/async/job_thread.h"

#include <QAbstractEventDispatcher>

#include <coroutine>

namespace tk {

// Resumes its awaiter from a later turn of the event loop. Awaiting a future
// that has already finished resumes at once, inside whatever call awaited
// it: a worker's result awaited like this lands between events instead, so
// that a paint that started the work never sees its result mid-frame, and
// what a frame does never hangs on how fast a worker was.
class NextLoopTurn {
 public:
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiter) const {
    JobThread::watchApplicationEnd();
    JobThread::resumeOnLoop(QAbstractEventDispatcher::instance(), [awaiter] { awaiter.resume(); });
  }
  void await_resume() const noexcept {}
};

inline NextLoopTurn nextLoopTurn() { return {}; }

}  // namespace tk
