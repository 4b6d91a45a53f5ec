/*
 * Checks that awaiting a task, a shared task or a future as an outcome gives an object holding
 * either the value or the exception, so the await itself does not throw. The exception comes out
 * later, when the value is asked for or a rethrow is requested.
 */
#include "toolkit/async/outcome.h"

#include "toolkit/async/shared_task.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QCoroTimer>
#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

QCoro::Task<std::unique_ptr<std::string>> loadTitle(bool fails) {
  co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  if (fails) throw std::runtime_error("disk gone");
  co_return std::make_unique<std::string>("Biology");
}

QCoro::Task<> saveTitle(bool fails) {
  co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  if (fails) throw std::runtime_error("read-only");
}

// Needs a non-null error, as rethrowing a null exception_ptr is undefined. An exception not
// derived from std::exception passes through to the caller.
std::string messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& raised) {
    return raised.what();
  }
}

TEST(Outcome, HoldsTheValueOrTheExceptionOfATask) {
  auto loaded = QCoro::waitFor(tk::awaitOutcome(loadTitle(false)));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded.error(), nullptr);
  EXPECT_EQ(*loaded.value(), "Biology");
  // A unique_ptr can't be copied, so take is called on an rvalue. The earlier value() only looked
  // at it.
  EXPECT_EQ(*std::move(loaded).take(), "Biology") << "a move-only value is moved out";

  const auto failed = QCoro::waitFor(tk::awaitOutcome(loadTitle(true)));
  EXPECT_FALSE(failed.succeeded());
  EXPECT_EQ(messageOf(failed.error()), "disk gone");
  EXPECT_THROW(failed.value(), std::runtime_error);

  // A default outcome is a third state: it has not succeeded, yet it has no error, so asking for
  // its value throws a logic_error.
  EXPECT_FALSE(tk::Outcome<int>().succeeded());
  EXPECT_EQ(tk::Outcome<int>().error(), nullptr);
  EXPECT_THROW(tk::Outcome<int>().value(), std::logic_error);
}

TEST(Outcome, VoidTasksSharedTasksAndFuturesGiveOutcomesToo) {
  EXPECT_TRUE(QCoro::waitFor(tk::awaitOutcome(saveTitle(false))));
  const auto refused = QCoro::waitFor(tk::awaitOutcome(saveTitle(true)));
  EXPECT_EQ(messageOf(refused.error()), "read-only");
  EXPECT_THROW(refused.rethrowIfFailed(), std::runtime_error);

  const tk::SharedTask<int> shared([]() -> QCoro::Task<int> { co_return 7; }());
  EXPECT_EQ(QCoro::waitFor(tk::awaitOutcome(shared)).value(), 7);

  QPromise<int> promise;
  QFuture<int> future = promise.future();
  promise.start();
  promise.setException(std::make_exception_ptr(std::logic_error("no rows")));
  promise.finish();
  EXPECT_EQ(messageOf(QCoro::waitFor(tk::awaitOutcome(future)).error()), "no rows");
}

}  // namespace
