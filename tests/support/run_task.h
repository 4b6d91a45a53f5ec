#pragma once

// Runs a coroutine to completion on the test's event loop.
#include <QCoroTask>

namespace tk::test {

template <typename T>
T run(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

}  // namespace tk::test
