#pragma once

// Waits for what the code under test does in its own time (a worker's
// result, a timer, a frame): the event loop runs until the condition holds.
// The deadline lies far beyond what a loaded machine needs, so running out
// of it means the thing never happened.
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

namespace tk::test {

inline constexpr int kEventuallyDeadlineMs = 20000;

template <typename Condition>
::testing::AssertionResult eventually(Condition&& condition, const char* what,
                                      int deadlineMs = kEventuallyDeadlineMs) {
  if (QTest::qWaitFor(std::forward<Condition>(condition), deadlineMs)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "still waiting after " << deadlineMs / 1000 << " s for " << what;
}

}  // namespace tk::test
