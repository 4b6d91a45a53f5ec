/*
 * Checks that a detached task runs to its end with nobody holding it, and that its error reaches
 * the error router under the given context unless it is a cancellation. A gate keeps each task
 * suspended until it has been detached.
 */
#include "toolkit/async/detach.h"

#include "support/captured_errors.h"
#include "support/gate.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using tk::test::Gate;

QCoro::Task<int> finishAfter(const Gate& gate, bool& finished) {
  co_await gate.passed();
  finished = true;
  co_return 1;
}

QCoro::Task<> failAfter(const Gate& gate, bool& finished, std::exception_ptr error) {
  co_await gate.passed();
  // Set before the throw, since nothing after it would run. No suspension lies between the two, so
  // a test that sees the flag can go on to look at the captured messages.
  finished = true;
  std::rethrow_exception(error);
}

TEST(Detach, TaskNobodyHoldsRunsToItsEnd) {
  tk::test::CapturedErrors captured;
  Gate gate;
  bool finished = false;
  tk::detach(finishAfter(gate, finished));
  gate.open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }));
  EXPECT_TRUE(captured.messages.isEmpty());
}

TEST(Detach, ErrorGoesToTheRouterUnlessItIsACancellation) {
  struct Case {
    std::exception_ptr error;
    QStringList expected;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::runtime_error("disk full")), {"saving the page: disk full"}},
      {std::make_exception_ptr(tk::CancelledError()), {}},
  };
  for (const auto& [error, expected] : cases) {
    tk::test::CapturedErrors captured;
    Gate gate;
    bool finished = false;
    tk::detach(failAfter(gate, finished, error), "saving the page");
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }));
    EXPECT_EQ(captured.messages, expected);
  }
}

}  // namespace
