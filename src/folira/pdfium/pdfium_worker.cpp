#include "folira/pdfium/pdfium_worker.h"

#include "folira/pdfium/pdf_exception.h"

PdfiumWorker& PdfiumWorker::instance() {
  // Deliberately never destroyed: the thread lives until the process ends.
  static PdfiumWorker* worker = new PdfiumWorker();
  return *worker;
}

PdfiumWorker::PdfiumWorker() : _thread([this] { run(); }) { _thread.detach(); }

quint64 PdfiumWorker::submittedJobCount() const {
  std::lock_guard lock(_mutex);
  return _submitted;
}

void PdfiumWorker::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
    ++_submitted;
  }
  _wake.notify_one();
}

void PdfiumWorker::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return !_jobs.empty(); });
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    job();
  }
}

std::string PdfiumWorker::textFormOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const PdfException& exception) {
    return exception.toString().toStdString();
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (...) {
    return "Unknown error";
  }
}
