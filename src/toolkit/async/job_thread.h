#pragma once

#include <QAbstractEventDispatcher>
#include <QCoroTask>
#include <QMetaObject>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace tk {

// A thread of its own that runs posted jobs one at a time, in the order they
// were posted. Jobs take and give plain data only: whatever a job touches
// belongs to this thread while it runs. Destroying the thread lets the jobs
// already posted run, then joins it.
class JobThread {
 public:
  // How a coroutine that awaited a job is resumed on its event loop; the
  // default resumes it at once.
  using Resumer = std::function<void(std::coroutine_handle<> caller)>;

  JobThread();
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  void post(std::function<void()> job);

  // Posts the job at once (before the caller's first suspension) and gives
  // its result, or raises its error, on the caller's event loop. The result
  // is moved, never copied: large row lists stay cheap.
  template <typename Job>
  QCoro::Task<std::invoke_result_t<Job&>> run(Job job, Resumer resumer = {});

  // Jobs posted so far; lets diagnostics see that an operation posted none.
  quint64 postedJobCount() const;

  // Queues the resumption on the loop, unless the application has begun to
  // go: a job that ends after that has no loop left to resume on.
  static void resumeOnLoop(QObject* loop, std::function<void()> resume);
  // Called on the loop's thread before a job is posted.
  static void watchApplicationEnd();

 private:
  template <typename T>
  class ResultAwaiter;

  void runJobs();

  mutable std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::function<void()>> _jobs;
  quint64 _posted = 0;
  bool _stopping = false;
  std::thread _thread;
};

// Suspends the caller until its job ran; the job resumes it through the
// caller's event loop (a queued call is far cheaper than a future watcher).
template <typename T>
class JobThread::ResultAwaiter {
  struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value;
    std::exception_ptr error;
  };

 public:
  ResultAwaiter(JobThread& thread, std::function<T()> job, Resumer resumer)
      : _thread(thread), _job(std::move(job)), _resumer(std::move(resumer)), _outcome(std::make_shared<Outcome>()) {}

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> caller) {
    QObject* loop = QAbstractEventDispatcher::instance();
    watchApplicationEnd();
    _thread.post([job = std::move(_job), resumer = std::move(_resumer), outcome = _outcome, caller, loop] {
      try {
        if constexpr (std::is_void_v<T>) {
          job();
        } else {
          outcome->value.emplace(job());
        }
      } catch (...) {
        outcome->error = std::current_exception();
      }
      resumeOnLoop(loop, [caller, resumer] { resumer ? resumer(caller) : caller.resume(); });
    });
  }

  T await_resume() {
    if (_outcome->error) std::rethrow_exception(_outcome->error);
    if constexpr (!std::is_void_v<T>) return std::move(*_outcome->value);
  }

 private:
  JobThread& _thread;
  std::function<T()> _job;
  Resumer _resumer;
  std::shared_ptr<Outcome> _outcome;
};

template <typename Job>
QCoro::Task<std::invoke_result_t<Job&>> JobThread::run(Job job, Resumer resumer) {
  using Result = std::invoke_result_t<Job&>;
  co_return co_await ResultAwaiter<Result>(*this, std::function<Result()>(std::move(job)), std::move(resumer));
}

}  // namespace tk
