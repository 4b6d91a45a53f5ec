#pragma once

#include "toolkit/async/job_thread.h"

#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>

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

  // Jobs submitted so far; lets diagnostics (and tests) see that an
  // operation submitted nothing.
  quint64 submittedJobCount() const;

 private:
  PdfiumWorker() = default;
  static std::string textFormOf(std::exception_ptr error);

  tk::JobThread _thread;
};

template <typename Job>
auto PdfiumWorker::compute(Job job) -> QFuture<std::invoke_result_t<Job&>> {
  using Result = std::invoke_result_t<Job&>;
  auto promise = std::make_shared<QPromise<Result>>();
  QFuture<Result> future = promise->future();
  promise->start();
  _thread.post([promise, job = std::move(job)]() mutable {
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
  });
  return future;
}
