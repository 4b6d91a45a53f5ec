#pragma once

#include "toolkit/async/cancel_token.h"
#include "toolkit/async/error_router.h"

#include <QCoroTask>
#include <QString>

namespace tk {

namespace detail {

template <typename T>
QCoro::Task<> awaitReportingErrors(QCoro::Task<T> task, QString context) {
  try {
    co_await task;
  } catch (const CancelledError&) {
    // A cancelled operation ended as asked.
  } catch (...) {
    ErrorRouter::report(std::current_exception(), context);
  }
}

}  // namespace detail

// Lets a task run on that nobody awaits. QCoro drops the exception of such a
// task unseen; here it goes to ErrorRouter under the given context, except a
// CancelledError. The task is kept until it ends.
template <typename T>
void detach(QCoro::Task<T> task, const QString& context = QStringLiteral("a detached task")) {
  // The wrapper frame owns the task; QCoro keeps a running coroutine alive
  // after its Task handle is gone and frees it when it ends.
  detail::awaitReportingErrors(std::move(task), context);
}

}  // namespace tk
