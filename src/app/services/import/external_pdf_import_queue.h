#pragma once

#include "services/import/external_pdf_open_request.h"

#include <QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// Dropped documents waiting for their import, imported strictly one after
// the other, each with its own dialogs. The same path dropped again within
// two seconds of its acceptance is the same drop and is let go. A failed
// import is told to the user for that file, and the queue goes on.
class ExternalPdfImportQueue : public std::enable_shared_from_this<ExternalPdfImportQueue> {
 public:
  using Import = std::function<QCoro::Task<>(ExternalPdfOpenRequest request)>;
  using FailureNotice = std::function<void(const QString& text)>;
  using Clock = std::function<std::chrono::microseconds()>;

  static constexpr std::chrono::microseconds repeatWindow{2'000'000};

  static std::shared_ptr<ExternalPdfImportQueue> create(Import import, FailureNotice showFailure, Clock clock);

  // False for a repeat; otherwise queued, and the queue is worked off
  // without the caller waiting for it.
  bool _enqueue(ExternalPdfOpenRequest request);
  bool isDraining() const { return _isDraining; }
  size_t pendingCount() const { return _queue.size(); }

 private:
  ExternalPdfImportQueue(Import import, FailureNotice showFailure, Clock clock);
  QCoro::Task<> _drainQueueAsync();

  Import _import;
  FailureNotice _showFailure;
  Clock _clock;
  std::deque<ExternalPdfOpenRequest> _queue;
  bool _isDraining = false;
  QString _lastEnqueuedPath;
  std::optional<std::chrono::microseconds> _lastEnqueuedAt;
};
