#pragma once

#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"

#include <QCoroTask>
#include <QString>

#include <type_traits>
#include <utility>

namespace tk {

// Awaits the awaitable for work whose failure only its owner's state can
// take: the failure goes to the error router under context, and the value
// made by default stands in for the result.
template <typename Awaitable>
QCoro::Task<AwaitedType<Awaitable>> valueOrReported(Awaitable awaitable, QString context) {
  using Value = AwaitedType<Awaitable>;
  auto outcome = co_await awaitOutcome(std::move(awaitable));
  if (!outcome) ErrorRouter::report(outcome.error(), context);
  if constexpr (!std::is_void_v<Value>) co_return outcome ? std::move(outcome).take() : Value{};
}

}  // namespace tk
