/*
 * Accepts dropped documents and imports them one at a time in the order of arrival. Each accepted
 * request starts a drain, but only one drain runs; the others return at once and leave their
 * request to it.
 */
#include "services/import/external_pdf_import_queue.h"

#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"

#include <QDebug>

std::shared_ptr<ExternalPdfImportQueue> ExternalPdfImportQueue::create(Import import, FailureNotice showFailure,
                                                                       Clock clock) {
  return std::shared_ptr<ExternalPdfImportQueue>(
      new ExternalPdfImportQueue(std::move(import), std::move(showFailure), std::move(clock)));
}

ExternalPdfImportQueue::ExternalPdfImportQueue(Import import, FailureNotice showFailure, Clock clock)
    : _import(std::move(import)), _showFailure(std::move(showFailure)), _clock(std::move(clock)) {}

bool ExternalPdfImportQueue::_enqueue(ExternalPdfOpenRequest request) {
  const std::chrono::microseconds now = _clock();
  // Only the last accepted path is remembered, and a refused repeat does not extend the window.
  // Drops of one path at 0, 1.5 and 2.1 seconds are accepted, refused and accepted.
  if (request.path == _lastEnqueuedPath && _lastEnqueuedAt && now - *_lastEnqueuedAt < repeatWindow) return false;
  _lastEnqueuedPath = request.path;
  _lastEnqueuedAt = now;
  _queue.push_back(std::move(request));
  tk::detach(_drainQueueAsync(), QStringLiteral("the external document queue"));
  return true;
}

QCoro::Task<> ExternalPdfImportQueue::_drainQueueAsync() {
  if (_isDraining) co_return;
  // Holds the queue alive while an import is suspended, even if its owner lets go. This needs an
  // object made by create.
  const auto self = shared_from_this();
  _isDraining = true;
  while (!_queue.empty()) {
    // Taken out before the import starts, so pendingCount leaves out the document being imported.
    ExternalPdfOpenRequest request = std::move(_queue.front());
    _queue.pop_front();
    try {
      co_await _import(request);
    } catch (...) {
      // One document's failure must not hold up the documents behind it.
      const QString text = tk::ErrorRouter::describe(std::current_exception());
      qWarning().noquote() << QStringLiteral("导入外部 PDF 失败: ") + text;
      _showFailure(QStringLiteral("导入外部文件失败：") + text);
    }
  }
  _isDraining = false;
}
