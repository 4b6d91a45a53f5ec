#include "toolkit/async/job_thread.h"

namespace tk {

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
      if (_jobs.empty()) return;
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    job();
  }
}

}  // namespace tk
