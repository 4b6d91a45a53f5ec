#include "folira/pdfium/pdfium_worker.h"

#include "folira/pdfium/pdf_exception.h"
#include "toolkit/async/give_way_to_ui_thread.h"

PdfiumWorker& PdfiumWorker::instance() {
  // Deliberately never destroyed: the thread lives until the process ends.
  static PdfiumWorker* worker = new PdfiumWorker();
  return *worker;
}

// A page rendered at a new zoom while the view shows the old image scaled
// must not take half of a frame's core from the UI thread.
PdfiumWorker::PdfiumWorker() { _thread.post([] { tk::giveWayToTheUiThreadOnThisThread(); }); }

quint64 PdfiumWorker::submittedJobCount() const { return _thread.postedJobCount(); }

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

void PdfiumWorker::postPlain(std::function<void()> job) {
  std::lock_guard lock(_rankedMutex);
  ++_barrier;
  _thread.post(std::move(job));
}

void PdfiumWorker::postRanked(PdfRenderPriority priority, std::function<void()> job) {
  std::lock_guard lock(_rankedMutex);
  const quint64 barrier = _barrier;
  _ranked.push_back({barrier, priority, std::move(job)});
  // One turn per ranked job: the turns queued behind a barrier match the
  // jobs queued behind it, whichever of them each turn picks.
  _thread.post([this, barrier] { runMostUrgent(barrier); });
}

void PdfiumWorker::runMostUrgent(quint64 barrier) {
  std::function<void()> job;
  {
    std::lock_guard lock(_rankedMutex);
    auto chosen = _ranked.end();
    for (auto it = _ranked.begin(); it != _ranked.end(); ++it) {
      if (it->barrier != barrier) continue;
      if (chosen == _ranked.end() || it->priority < chosen->priority) chosen = it;
    }
    if (chosen == _ranked.end()) return;
    job = std::move(chosen->run);
    _ranked.erase(chosen);
  }
  job();
}
