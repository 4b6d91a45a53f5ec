/*
 * Checks that a queue of coroutine jobs starts each one after the one before has ended, whether
 * that succeeded or failed, and that destroying the queue cancels the jobs still waiting.
 */
#include "toolkit/async/serial_queue.h"

#include "support/gate.h"
#include "support/run_task.h"

#include <QCoroTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using tk::test::Gate;

TEST(SerialQueue, JobsRunOneAtATimeInTheOrderHandedIn) {
  tk::SerialQueue queue;
  QStringList steps;
  auto job = [&steps](QString name) {
    // The coroutine reads its captures from this closure after the sleep, so the queue has to keep
    // the closure until the job ends.
    return [&steps, name]() -> QCoro::Task<> {
      steps << name + " starts";
      // Lets the loop turn in mid-job, giving a wrongly overlapping job the chance to log between
      // start and end.
      co_await QCoro::sleepFor(0ms);
      steps << name + " ends";
    };
  };
  auto first = queue.run(job("a"));
  auto second = queue.run(job("b"));
  auto third = queue.run(job("c"));
  tk::test::run(std::move(third));
  EXPECT_EQ(steps, QStringList({"a starts", "a ends", "b starts", "b ends", "c starts", "c ends"}));
  EXPECT_FALSE(queue.isBusy());
}

TEST(SerialQueue, FailedJobFailsOnlyItsCaller) {
  tk::SerialQueue queue;
  auto failing = queue.run([]() -> QCoro::Task<int> {
    co_await QCoro::sleepFor(0ms);
    throw std::runtime_error("write failed");
  });
  auto next = queue.run([]() -> QCoro::Task<int> { co_return 7; });
  EXPECT_THROW(tk::test::run(std::move(failing)), std::runtime_error);
  EXPECT_EQ(tk::test::run(std::move(next)), 7);
}

TEST(SerialQueue, JobStillWaitingWhenTheQueueIsDestroyedDoesNotRun) {
  Gate gate;
  bool waitingJobRan = false;
  auto queue = std::make_unique<tk::SerialQueue>();
  auto running = queue->run([&gate]() -> QCoro::Task<> { co_await gate.passed(); });
  auto waiting = queue->run([&waitingJobRan]() -> QCoro::Task<> {
    waitingJobRan = true;
    co_return;
  });
  // One job is at the gate and one is waiting. The first still ends normally; the second fails
  // with CancelledError without having started.
  queue.reset();

  gate.open();
  tk::test::run(std::move(running));
  EXPECT_THROW(tk::test::run(std::move(waiting)), tk::CancelledError);
  EXPECT_FALSE(waitingJobRan);
}

}  // namespace
