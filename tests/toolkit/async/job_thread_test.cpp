/*
 * Checks a thread that runs jobs one after another and hands each result or exception to the
 * coroutine awaiting it. Jobs run on that thread, while the awaiting coroutine goes on in the loop
 * of its caller.
 */
#include "toolkit/async/job_thread.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using tk::JobThread;
using tk::test::run;

TEST(JobThread, RunsJobsInPostingOrderOffTheLoopAndResumesOnIt) {
  JobThread thread;
  std::vector<int> order;
  const auto loop = std::this_thread::get_id();
  // The slow job is posted first: if the quick one could overtake it, the order would be 2, 1.
  auto slow = thread.run([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    order.push_back(1);
    return std::this_thread::get_id();
  });
  auto quick = [&]() -> QCoro::Task<std::thread::id> {
    co_await thread.run([&] { order.push_back(2); });
    co_return std::this_thread::get_id();
  }();
  EXPECT_NE(run(std::move(slow)), loop);
  EXPECT_EQ(run(std::move(quick)), loop);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(thread.postedJobCount(), 2u);
}

TEST(JobThread, ResultIsMovedBackAndErrorsReachTheAwaiter) {
  JobThread thread;
  auto moved = run(thread.run([] { return std::make_unique<int>(7); }));
  EXPECT_EQ(*moved, 7);
  EXPECT_THROW(run(thread.run([]() -> int { throw std::runtime_error("job failed"); })), std::runtime_error);
  EXPECT_EQ(run(thread.run([] { return 8; })), 8);
}

TEST(JobThread, ResumerResumesTheAwaiter) {
  JobThread thread;
  int resumptions = 0;
  // The resumer is handed the suspended coroutine and has to resume it, or the run would not end.
  run(thread.run([] {}, [&](std::coroutine_handle<> caller) {
    ++resumptions;
    caller.resume();
  }));
  EXPECT_EQ(resumptions, 1);
}

TEST(JobThread, StoppingRunsThePostedJobsFirst) {
  std::atomic<int> ran = 0;
  {
    // Destroyed at the end of this scope, perhaps with jobs still queued. The counter is declared
    // outside because those jobs still write to it.
    JobThread thread;
    for (int i = 0; i < 3; ++i) {
      thread.post([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++ran;
      });
    }
  }
  EXPECT_EQ(ran, 3);
}

}  // namespace
