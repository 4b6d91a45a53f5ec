/*
 * Tests the study timer against a clock that the test moves by hand. The fixture's lambda hands
 * the field now to the timer, and refreshTime makes the timer work out its display from it, so no
 * real time has to pass. A test configures a mode, starts the timer, advances the clock and reads
 * the timer's observable values.
 */
#include "controllers/study_timer_controller.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

class StudyTimerControllerTest : public ::testing::Test {
 protected:
  void advance(milliseconds by) {
    now += by;
    timer.refreshTime();
  }
  qint64 shownSeconds() const { return timer.displayedDuration.value().count() / 1000; }

  // Declared before the timer because the timer's clock reads it.
  milliseconds now{1'000'000};
  StudyTimerController timer{[this] { return now; }};
};

TEST_F(StudyTimerControllerTest, ACountdownShowsSecondsLeftRoundedUpAndAnnouncesItsEndOnce) {
  int announcements = 0;
  auto watch = timer.hasPendingCompletion.subscribe([&](bool pending) { announcements += pending ? 1 : 0; });
  timer.configure({StudyTimerMode::countdown, 1s});
  timer.start();
  // 999 ms are left, which round up to 1. At 999 ms elapsed the last 1 ms still shows as 1, and at
  // 1000 ms the display reaches 0.
  advance(1ms);
  EXPECT_EQ(shownSeconds(), 1);
  advance(998ms);
  EXPECT_EQ(shownSeconds(), 1);
  advance(1ms);
  EXPECT_EQ(shownSeconds(), 0);
  EXPECT_EQ(timer.status.value(), StudyTimerStatus::finished);
  advance(5s);
  EXPECT_EQ(announcements, 1);
  timer.start();
  EXPECT_EQ(timer.status.value(), StudyTimerStatus::finished) << "a finished countdown does not start";
  timer.reset();
  EXPECT_EQ(shownSeconds(), 1);
  EXPECT_FALSE(timer.hasPendingCompletion.value());
}

TEST_F(StudyTimerControllerTest, PausingKeepsTheSecondOnDisplay) {
  struct Case {
    StudyTimerMode mode;
    milliseconds duration;
    milliseconds runFor;
    qint64 kept;
  };
  // The countdown has 1799.4 s left and rounds up to 1800, while the stopwatch rounds 12.7 s down
  // to 12.
  const Case cases[] = {{StudyTimerMode::countdown, 30min, 600ms, 30 * 60},
                        {StudyTimerMode::stopwatch, 0ms, 12700ms, 12}};
  for (const Case& c : cases) {
    timer.configure({c.mode, c.duration});
    timer.start();
    advance(c.runFor);
    timer.pause();
    EXPECT_EQ(timer.status.value(), StudyTimerStatus::paused);
    EXPECT_EQ(shownSeconds(), c.kept);
    advance(10s);
    EXPECT_EQ(shownSeconds(), c.kept) << "a paused timer stands still";
  }
}

TEST_F(StudyTimerControllerTest, ItsTimeComesFromTheClockNotFromTicks) {
  timer.configure({StudyTimerMode::stopwatch, 0ms});
  timer.start();
  // One refresh after a jump of 100 hours must show them in full, 360,000 s, so the timer cannot
  // be adding up ticks.
  now += 100h;
  timer.refreshTime();
  EXPECT_EQ(shownSeconds(), 100 * 3600);
}

TEST_F(StudyTimerControllerTest, ACountdownOutsideOneSecondToAlmostSixtyHoursIsRefused) {
  timer.configure({StudyTimerMode::countdown, 5min});
  // The upper limit is 59:59:59, or 215,999,000 ms, so 215,999,001 is the first value too large. A
  // refusal leaves the 5 minutes in place.
  for (const milliseconds refused : {0ms, milliseconds(60h), 215'999'001ms}) {
    EXPECT_THROW(timer.configure({StudyTimerMode::countdown, refused}), std::invalid_argument);
    EXPECT_EQ(timer.configuredDuration.value(), 5min);
  }
  timer.configure({StudyTimerMode::countdown, 59h + 59min + 59s});
  EXPECT_TRUE(timer.isVisible.value());
}

TEST_F(StudyTimerControllerTest, ClosingHidesTheTimerButKeepsItsSetup) {
  timer.configure({StudyTimerMode::countdown, 2h + 5min + 9s});
  timer.start();
  timer.closeTimer();
  EXPECT_FALSE(timer.isVisible.value());
  EXPECT_EQ(timer.status.value(), StudyTimerStatus::ready);
  EXPECT_EQ(timer.configuredDuration.value(), 2h + 5min + 9s);
  timer.start();
  EXPECT_FALSE(timer.isRunning()) << "a hidden timer does not start";
}

TEST_F(StudyTimerControllerTest, RoundingStaysInsideTheRangeOfWholeSeconds) {
  EXPECT_EQ(StudyTimerController::_ceilToSeconds(1001ms), 2s);
  EXPECT_EQ(StudyTimerController::_floorToSeconds(1999ms), 1s);
  EXPECT_EQ(StudyTimerController::_floorToSeconds(-5ms), 0s);
  // Far more milliseconds than the result may show as seconds: the value stops at 2147483647, the
  // largest signed 32-bit integer.
  EXPECT_EQ(StudyTimerController::_ceilToSeconds(milliseconds(std::numeric_limits<qint64>::max() / 2)),
            std::chrono::seconds(2147483647));
}

}  // namespace
