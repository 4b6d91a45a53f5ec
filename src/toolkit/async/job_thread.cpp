/*
 * Runs queued jobs on one thread and brings coroutines back to their event loop. Posting and
 * stopping change state under the instance's mutex and wake the worker, while a separate
 * process-wide gate stops resumptions once the application ends.
 */
#include "toolkit/async/job_thread.h"

#include <QCoreApplication>

namespace tk {

namespace {

std::mutex& loopGateMutex() {
  static std::mutex mutex;
  return mutex;
}

// False from the moment the application's destructor starts, before its
// event loop is torn down.
bool& loopGateOpen() {
  static bool open = true;
  return open;
}

void closeLoopGate() {
  std::lock_guard lock(loopGateMutex());
  loopGateOpen() = false;
}

}  // namespace

void JobThread::watchApplicationEnd() {
  static std::once_flag registered;
  std::call_once(registered, [] { qAddPostRoutine(&closeLoopGate); });
}

void JobThread::resumeOnLoop(QObject* loop, std::function<void()> resume) {
  // Held through the queueing too: the application's end waits here to close the gate, so the loop
  // cannot go between the check and the call.
  std::lock_guard lock(loopGateMutex());
  if (!loopGateOpen()) return;
  QMetaObject::invokeMethod(loop, std::move(resume), Qt::QueuedConnection);
}

JobThread::JobThread() : _thread([this] { runJobs(); }) {}

JobThread::~JobThread() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_one();
  _thread.join();
}

void JobThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
    ++_posted;
  }
  _wake.notify_one();
}

quint64 JobThread::postedJobCount() const {
  std::lock_guard lock(_mutex);
  return _posted;
}

void JobThread::runJobs() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      // Empty after the wait means stopping. With two jobs left at the stop, both run before the
      // thread returns.
      if (_jobs.empty()) return;
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    // Runs unlocked, so a job may post further jobs.
    job();
  }
}

}  // namespace tk
