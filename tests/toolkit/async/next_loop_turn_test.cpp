#include "toolkit/async/next_loop_turn.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

namespace {

QFuture<int> finishedFuture() {
  QPromise<int> promise;
  QFuture<int> future = promise.future();
  promise.start();
  promise.addResult(7);
  promise.finish();
  return future;
}

// A result already in when it is awaited lands only once the loop turns,
// never inside the call that awaited it.
TEST(NextLoopTurn, AFinishedFutureLandsOnlyOnALaterTurnOfTheLoop) {
  int landed = 0;
  [](int& landed) -> QCoro::Task<void> {
    const int value = co_await finishedFuture();
    co_await tk::nextLoopTurn();
    landed = value;
  }(landed);
  EXPECT_EQ(landed, 0) << "landed inside the call";
  QCoreApplication::processEvents();
  EXPECT_EQ(landed, 7);
}

}  // namespace
