/*
 * Checks that work awaiting its slice's turn stays inside the starting call while the slice lasts,
 * and otherwise goes on from the event loop with a new slice.
 */
#include "toolkit/async/loop_slice.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// Turns taken before the work first left the call that started it.
TEST(LoopSlice, WhileItsSliceLastsTheWorkGoesOnInsideTheCall) {
  int steps = 0;
  [](int& steps) -> QCoro::Task<void> {
    tk::LoopSlice slice(1h);
    for (int i = 0; i < 1000; ++i) {
      co_await slice.turn();
      ++steps;
    }
  }(steps);
  EXPECT_EQ(steps, 1000);
}

TEST(LoopSlice, AUsedUpSliceLetsTheLoopTurnAndBeginsANewSlice) {
  int steps = 0;
  bool freshAfterTurn = false;
  // Takes references as parameters, not captures: the lambda is a temporary that is gone when the
  // coroutine resumes, while parameters live in its frame.
  [](int& steps, bool& freshAfterTurn) -> QCoro::Task<void> {
    tk::LoopSlice slice(20ms);
    ++steps;
    std::this_thread::sleep_for(25ms);
    co_await slice.turn();
    freshAfterTurn = !slice.isUsedUp();
    ++steps;
  }(steps, freshAfterTurn);
  EXPECT_EQ(steps, 1) << "went on inside the call after its slice ran out";
  QCoreApplication::processEvents();
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(freshAfterTurn);
}

}  // namespace
