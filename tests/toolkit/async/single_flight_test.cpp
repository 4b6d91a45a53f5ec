/*
 * Checks that calls made while a run is under way join it, and that a call made after its end
 * starts another, even if the run failed. Runs are numbered, so the value a caller gets tells
 * which run served it.
 */
#include "toolkit/async/single_flight.h"

#include "support/await_shared.h"
#include "support/gate.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using tk::test::awaitShared;
using tk::test::Gate;

class SingleFlightTest : public ::testing::Test {
 protected:
  // Each run counts itself, waits at the gate and gives its number.
  tk::SharedTask<int> join() {
    return flight.run([this]() -> QCoro::Task<int> { return numberedRun(); });
  }

  QCoro::Task<int> numberedRun() {
    // Kept in the frame, so the result is the number of this run even if the counter has moved on.
    const int number = ++runs;
    co_await gate->passed();
    // Read once the gate has opened, so what counts is the flag's value then, not at the time of
    // joining.
    if (failNext) throw std::runtime_error("flush failed");
    co_return number;
  }

  tk::SingleFlight<int> flight;
  std::unique_ptr<Gate> gate = std::make_unique<Gate>();
  int runs = 0;
  bool failNext = false;
};

TEST_F(SingleFlightTest, CallersDuringARunShareItAndTheNextCallStartsAnother) {
  auto first = awaitShared(join());
  auto second = awaitShared(join());
  EXPECT_TRUE(flight.isRunning());
  EXPECT_EQ(runs, 1);

  gate->open();
  EXPECT_EQ(tk::test::run(std::move(first)), 1);
  EXPECT_EQ(tk::test::run(std::move(second)), 1);
  EXPECT_FALSE(flight.isRunning());

  // The first gate stays open, so the second run needs a new one to wait at.
  gate = std::make_unique<Gate>();
  auto next = awaitShared(join());
  gate->open();
  EXPECT_EQ(tk::test::run(std::move(next)), 2);
}

TEST_F(SingleFlightTest, FailedRunFailsEveryJoinedCallerAndDoesNotStick) {
  failNext = true;
  auto first = awaitShared(join());
  auto second = awaitShared(join());
  gate->open();
  EXPECT_THROW(tk::test::run(std::move(first)), std::runtime_error);
  EXPECT_THROW(tk::test::run(std::move(second)), std::runtime_error);

  failNext = false;
  // The failed run was number 1, so 2 proves a fresh start. The gate is still open and doesn't
  // hold it up.
  EXPECT_EQ(tk::test::run(awaitShared(join())), 2);
}

TEST(SingleFlight, CoroutineLambdaCapturesLiveUntilItsRunEnds) {
  Gate gate;
  tk::SingleFlight<std::string> flight;
  auto result = awaitShared(flight.run([&gate, text = std::string(64, 'k')]() -> QCoro::Task<std::string> {
    co_await gate.passed();
    co_return text;
  }));
  gate.open();
  EXPECT_EQ(tk::test::run(std::move(result)), std::string(64, 'k'));
}

}  // namespace
