/*
 * Checks the workers that attach a callback to an Rx: ever calls at each change, debounce once the
 * changes pause. Both last as long as the subscription they return.
 */
#include "toolkit/rx/workers.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(Workers, EverHearsEachChange) {
  tk::Rx<int> count;
  std::vector<int> heard;
  const auto worker = tk::ever(count, [&heard](const int& value) { heard.push_back(value); });
  count.set(1);
  count.set(1);
  count.set(2);
  EXPECT_EQ(heard, (std::vector<int>{1, 2}));
}

TEST(Workers, DebounceCallsOnceWithTheLatestValueAfterChangesPause) {
  tk::Rx<int> query;
  std::vector<int> heard;
  const auto worker = tk::debounce(query, [&heard](const int& value) { heard.push_back(value); }, 20ms);
  // No event loop runs between these calls, so the 20 ms delay cannot elapse before the value is
  // 3.
  for (int value = 1; value <= 3; ++value) query.set(value);
  EXPECT_TRUE(heard.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.empty(); }));
  // Three times the delay, so a second, late call would show up in the list.
  QTest::qWait(60);
  EXPECT_EQ(heard, (std::vector<int>{3}));
}

TEST(Workers, DebouncedChangeIsDroppedWhenTheSubscriptionEnds) {
  tk::Rx<int> query;
  int calls = 0;
  {
    const auto worker = tk::debounce(query, [&calls](const int&) { ++calls; }, 10ms);
    query.set(1);
  }
  QTest::qWait(50);
  EXPECT_EQ(calls, 0);
}

}  // namespace
