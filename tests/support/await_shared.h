#pragma once

#include "toolkit/async/shared_task.h"

#include <QCoroTask>

namespace tk::test {

// A task of its own that waits for the shared one, as each caller of a
// shared task does.
template <typename T>
QCoro::Task<T> awaitShared(tk::SharedTask<T> shared) {
  co_return co_await shared;
}

}  // namespace tk::test
