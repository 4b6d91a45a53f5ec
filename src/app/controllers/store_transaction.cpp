/*
 * Turns the outcome of a store's transaction into a value, so that callers test an optional text
 * instead of catching exceptions.
 */
#include "controllers/store_transaction.h"

#include "toolkit/async/error_router.h"

QCoro::Task<std::optional<QString>> StoreTransaction::failureOf(Runner runner, Action action) {
  std::exception_ptr failure;
  try {
    co_await runner(std::move(action));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return std::nullopt;
  co_return tk::ErrorRouter::describe(failure);
}
