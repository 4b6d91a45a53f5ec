#pragma once

// Runs a coroutine to completion on the test's event loop. Its exception is
// raised here (QCoro::waitFor alone would wait forever for a task that
// throws).
#include "toolkit/async/outcome.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEvent>
#include <QThread>

#include <type_traits>

namespace tk::test {

template <typename T>
T run(QCoro::Task<T>&& task) {
  auto outcome = QCoro::waitFor(tk::awaitOutcome(std::move(task)));
  // A worker thread runs no event loop after this one: the objects QCoro
  // released with deleteLater() while it waited would never be deleted.
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  if constexpr (std::is_void_v<T>) {
    outcome.rethrowIfFailed();
  } else {
    return std::move(outcome).take();
  }
}

}  // namespace tk::test
