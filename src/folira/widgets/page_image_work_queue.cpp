/*
 * Runs queued coroutines one after another and skips those cancelled while they waited. Queuing a
 * piece arms a single drain, which takes the most urgent piece, awaits it and repeats until
 * nothing live is left. Witnesses of the life guard tell the timer and the coroutine whether the
 * queue still exists.
 */
#include "folira/widgets/page_image_work_queue.h"

#include "toolkit/async/detach.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

void reportFailure(int pageNumber, std::exception_ptr failure) {
  QString text = QStringLiteral("unknown error");
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& exception) {
    text = QString::fromUtf8(exception.what());
  } catch (...) {
  }
  qWarning().noquote() << QStringLiteral("[PdfViewer] page %1 image failed: %2").arg(pageNumber).arg(text);
}

}  // namespace

bool PageImageWorkQueue::isScheduled(int pageNumber, const Target& target, PdfRenderPriority priority) {
  if (_running && isLiveWorkFor(*_running, pageNumber, target)) return true;
  for (Piece& piece : _waiting) {
    if (!isLiveWorkFor(piece, pageNumber, target)) continue;
    // The smaller value is the more urgent; a running piece keeps its priority, as it has already
    // been chosen.
    piece.priority = std::min(piece.priority, priority);
    return true;
  }
  return false;
}

bool PageImageWorkQueue::isLiveWorkFor(const Piece& piece, int pageNumber, const Target& target) {
  return piece.pageNumber == pageNumber && piece.target == target && !piece.ticket->isCancelled();
}

std::shared_ptr<PageRenderTicket> PageImageWorkQueue::enqueue(int pageNumber, PdfRenderPriority priority,
                                                              const Target& target,
                                                              std::shared_ptr<PageRenderTicket> ticket, Work work) {
  std::shared_ptr<PageRenderTicket> replaced;
  const auto waiting =
      std::find_if(_waiting.begin(), _waiting.end(), [&](const Piece& piece) { return piece.pageNumber == pageNumber; });
  // A running piece for the same page goes on; the answer is null when nothing waited.
  if (waiting != _waiting.end()) {
    replaced = std::move(waiting->ticket);
    replaced->cancel();
    _waiting.erase(waiting);
  }
  _waiting.push_back({pageNumber, priority, target, std::move(ticket), std::move(work)});
  startDraining();
  return replaced;
}

std::optional<PageImageWorkQueue::Piece> PageImageWorkQueue::takeMostUrgent() {
  std::erase_if(_waiting, [](const Piece& piece) { return piece.ticket->isCancelled(); });
  if (_waiting.empty()) return std::nullopt;
  // min_element picks the first of equals, which keeps arrival order within a priority: of waiting
  // values 1, 0, 0 the second goes first.
  const auto chosen = std::min_element(_waiting.begin(), _waiting.end(),
                                       [](const Piece& a, const Piece& b) { return a.priority < b.priority; });
  Piece piece = std::move(*chosen);
  _waiting.erase(chosen);
  return piece;
}

void PageImageWorkQueue::startDraining() {
  if (_draining) return;
  // Set before the timer fires, so several calls in one turn arm one drain.
  _draining = true;
  const tk::LifeGuard::Witness witness = _life.witness();
  QTimer::singleShot(0, [this, witness] {
    if (witness) tk::detach(drain(), QStringLiteral("page image work"));
  });
}

QCoro::Task<void> PageImageWorkQueue::drain() {
  const tk::LifeGuard::Witness witness = _life.witness();
  while (std::optional<Piece> piece = takeMostUrgent()) {
    const int pageNumber = piece->pageNumber;
    // Held here until the await ends, because a coroutine lambda's captures live in the function
    // object, not in the coroutine frame.
    const Work work = std::move(piece->work);
    _running = std::move(piece);
    try {
      QCoro::Task<void> running = work();
      co_await running;
    } catch (...) {
      // The page stays without its new image; the next paint asks again.
      reportFailure(pageNumber, std::current_exception());
    }
    // The queue may have been destroyed during the await, so members are touched only after this
    // test.
    if (!witness) co_return;
    _running.reset();
  }
  _draining = false;
}
