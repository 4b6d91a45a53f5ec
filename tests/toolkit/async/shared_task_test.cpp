/*
 * Checks that one task can be awaited by several coroutines, during its run and after it, and that
 * each gets the same value or the same error. A gate holds the task back until the awaiters have
 * joined.
 */
#include "toolkit/async/shared_task.h"

#include "support/await_shared.h"
#include "support/gate.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using tk::test::awaitShared;
using tk::test::Gate;

QCoro::Task<int> answerAfter(const Gate& gate, int& runs) {
  // Counted before the suspension, so a second start would show even if it never got past the
  // gate.
  ++runs;
  co_await gate.passed();
  co_return 42;
}

QCoro::Task<> sharedFailAfter(const Gate& gate) {
  co_await gate.passed();
  throw std::runtime_error("broken");
}

// Turns a failure into its text, with an empty string for success. The by-value parameter keeps a
// handle to the shared task in this frame.
QCoro::Task<QString> errorOf(tk::SharedTask<void> shared) {
  try {
    co_await shared;
  } catch (const std::runtime_error& error) {
    co_return QString::fromUtf8(error.what());
  }
  co_return QString();
}

TEST(SharedTask, EveryAwaiterGetsTheOneResultAndLateOnesGetItAtOnce) {
  Gate gate;
  int runs = 0;
  const tk::SharedTask<int> shared(answerAfter(gate, runs));
  auto first = awaitShared(shared);
  auto second = awaitShared(shared);
  EXPECT_FALSE(shared.isFinished());

  gate.open();
  EXPECT_EQ(tk::test::run(std::move(first)), 42);
  EXPECT_EQ(tk::test::run(std::move(second)), 42);
  EXPECT_EQ(runs, 1);

  auto late = awaitShared(shared);
  ASSERT_TRUE(late.isReady());
  EXPECT_EQ(tk::test::run(std::move(late)), 42);
}

TEST(SharedTask, FailureReachesEveryAwaiterAlsoAfterCompletion) {
  Gate gate;
  const tk::SharedTask<void> shared(sharedFailAfter(gate));
  auto first = errorOf(shared);
  auto second = errorOf(shared);

  gate.open();
  EXPECT_EQ(tk::test::run(std::move(first)), "broken");
  EXPECT_EQ(tk::test::run(std::move(second)), "broken");
  EXPECT_EQ(tk::test::run(errorOf(shared)), "broken");
}

}  // namespace
