#pragma once

#include "folira/pdfium/pdf_render_priority.h"
#include "toolkit/async/job_thread.h"

#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <vector>

// What a submitter receives when a job raised: the error's text form, such
// as "PdfException: FPDF_LoadPage(3) failed.".
class PdfiumJobFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one thread that runs every PDFium call of the process, one job at a
// time in submission order; PDFium crashes when entered from several
// threads, so no PDFium call is ever made anywhere else. Started on first
// use and never stopped. Jobs take and return
// plain data only (handles travel as addresses), and a job submitted after
// another on the same document sees that job's effects.
class PdfiumWorker {
 public:
  static PdfiumWorker& instance();

  // Queues `job` at once; the future completes with its result on the
  // worker, or with PdfiumJobFailure carrying the error's text form.
  // Coroutines bind the future to a local before awaiting it: GCC 12
  // destroys non-trivial temporaries of a full expression that contains
  // co_await twice (the job lambda among them).
  template <typename Job>
  auto compute(Job job) -> QFuture<std::invoke_result_t<Job&>>;

  // Like compute(), but among the ranked jobs queued since the last plain
  // job, more urgent ones run first (equal ones in submission order). Plain
  // jobs stay barriers: a ranked job never passes one in either direction,
  // so a render queued before a document closes still runs before the close.
  // Meant for read-only jobs such as renders.
  template <typename Job>
  auto computeRanked(PdfRenderPriority priority, Job job) -> QFuture<std::invoke_result_t<Job&>>;

  // Jobs submitted so far; lets diagnostics (and tests) see that an
  // operation submitted nothing.
  quint64 submittedJobCount() const;

 private:
  struct RankedJob {
    quint64 barrier;
    PdfRenderPriority priority;
    std::function<void()> run;
  };

  PdfiumWorker();
  static std::string textFormOf(std::exception_ptr error);
  template <typename Job>
  static auto promisedJob(Job job) -> std::pair<std::function<void()>, QFuture<std::invoke_result_t<Job&>>>;
  void postPlain(std::function<void()> job);
  void postRanked(PdfRenderPriority priority, std::function<void()> job);
  // On the worker: runs the most urgent ranked job queued behind `barrier`.
  void runMostUrgent(quint64 barrier);

  std::mutex _rankedMutex;
  std::vector<RankedJob> _ranked;
  quint64 _barrier = 0;
  tk::JobThread _thread;
};

template <typename Job>
auto PdfiumWorker::compute(Job job) -> QFuture<std::invoke_result_t<Job&>> {
  auto [run, future] = promisedJob(std::move(job));
  postPlain(std::move(run));
  return future;
}

template <typename Job>
auto PdfiumWorker::computeRanked(PdfRenderPriority priority, Job job) -> QFuture<std::invoke_result_t<Job&>> {
  auto [run, future] = promisedJob(std::move(job));
  postRanked(priority, std::move(run));
  return future;
}

template <typename Job>
auto PdfiumWorker::promisedJob(Job job) -> std::pair<std::function<void()>, QFuture<std::invoke_result_t<Job&>>> {
  using Result = std::invoke_result_t<Job&>;
  auto promise = std::make_shared<QPromise<Result>>();
  QFuture<Result> future = promise->future();
  promise->start();
  std::function<void()> run = [promise, job = std::move(job)]() mutable {
    try {
      if constexpr (std::is_void_v<Result>) {
        job();
      } else {
        promise->addResult(job());
      }
    } catch (...) {
      promise->setException(std::make_exception_ptr(
          PdfiumJobFailure(textFormOf(std::current_exception()))));
    }
    promise->finish();
  };
  return {std::move(run), std::move(future)};
}
