#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

namespace tk {

// Awaits a future and moves its result out. Awaiting the future itself
// hands back a copy, which for rows or decoded strokes is a deep copy made
// on the event loop. The future must not be shared with anyone else who
// wants its result. A failure of the future is raised here.
template <typename T>
QCoro::Task<T> takeResult(QFuture<T> future) {
  co_await QFuture<void>(future);
  co_return future.takeResult();
}

}  // namespace tk
