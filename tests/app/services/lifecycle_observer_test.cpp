/*
 * Drives LifecycleObserver with counting or recording callbacks and checks which work each state
 * change or exit request starts. The first callback saves on a pause and, on exit, runs before the
 * second, which closes. Exit work is shared between overlapping requests, and its failure is
 * reported without blocking the exit.
 */
#include "services/lifecycle_observer.h"

#include "support/captured_errors.h"
#include "support/gate.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using tk::test::run;

TEST(LifecycleObserverTest, TheExitWorkRunsOnceWhicheverWayTheExitComes) {
  QStringList calls;
  tk::test::Gate gate;
  LifecycleObserver observer(
      [&]() -> QCoro::Task<> {
        calls << "save view state";
        co_await gate.passed();
      },
      [&]() -> QCoro::Task<> {
        calls << "flush and close";
        co_return;
      });
  // The gate holds the save open, so the detached state arrives while this request is still under
  // way.
  auto request = observer.didRequestAppExit();
  observer.didChangeAppLifecycleState(AppLifecycleState::detached);
  gate.open();
  EXPECT_TRUE(run(std::move(request)));
  // A request after the finished exit is granted without running the work again.
  EXPECT_TRUE(run(observer.didRequestAppExit()));
  EXPECT_EQ(calls, (QStringList{"save view state", "flush and close"}));
}

TEST(LifecycleObserverTest, APauseSavesAndAResumeRunsItsWorkWithoutExiting) {
  int saves = 0, exits = 0, resumes = 0;
  LifecycleObserver observer(
      [&]() -> QCoro::Task<> {
        ++saves;
        co_return;
      },
      [&]() -> QCoro::Task<> {
        ++exits;
        co_return;
      });
  observer.onResumed = [&]() -> QCoro::Task<> {
    ++resumes;
    co_return;
  };
  observer.didChangeAppLifecycleState(AppLifecycleState::paused);
  observer.didChangeAppLifecycleState(AppLifecycleState::resumed);
  observer.didChangeAppLifecycleState(AppLifecycleState::inactive);
  QCoreApplication::processEvents();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(resumes, 1);
  EXPECT_EQ(exits, 0);
}

TEST(LifecycleObserverTest, AFailedExitWorkStillLetsTheApplicationClose) {
  tk::test::CapturedErrors errors;
  LifecycleObserver observer(nullptr, []() -> QCoro::Task<> {
    throw std::runtime_error("database busy");
    // Never reached, but it makes the lambda a coroutine, so the exception travels in the task.
    co_return;
  });
  EXPECT_TRUE(run(observer.didRequestAppExit()));
  EXPECT_EQ(errors.messages, QStringList{"the exit work: database busy"});
}

}  // namespace
