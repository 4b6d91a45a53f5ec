/*
 * Checks tk::Signal when listeners connect, disconnect or destroy the signal while it is
 * notifying, and when a Subscription outlives its signal.
 */
#include "toolkit/rx/signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(Signal, ListenersMayChangeTheListDuringANotification) {
  tk::Signal<int> signal;
  std::vector<int> calls;
  tk::Subscription second;
  tk::Subscription added;
  // The last digit names the listener. notify(1) gives only 11: the second is disconnected before
  // its turn, and the one just added waits for the next round. notify(2) then gives 21 and 23.
  auto first = signal.connect([&](const int& value) {
    calls.push_back(value * 10 + 1);
    second.disconnect();
    if (!added.isConnected()) added = signal.connect([&](const int& later) { calls.push_back(later * 10 + 3); });
  });
  second = signal.connect([&](const int& value) { calls.push_back(value * 10 + 2); });

  signal.notify(1);
  EXPECT_EQ(calls, (std::vector<int>{11}));
  signal.notify(2);
  EXPECT_EQ(calls, (std::vector<int>{11, 21, 23}));
}

TEST(Signal, EndsSafelyInEitherOrder) {
  auto signal = std::make_unique<tk::Signal<>>();
  int calls = 0;
  auto subscription = signal->connect([&] {
    ++calls;
    signal.reset();  // the listener destroys its signal's owner
  });
  signal->notify();
  EXPECT_EQ(calls, 1);
  // Destroying the signal does not change what the subscription reports; it counts as connected
  // until disconnect() is called.
  EXPECT_TRUE(subscription.isConnected());
  subscription.disconnect();  // after its signal is gone
  EXPECT_FALSE(subscription.isConnected());
}

TEST(Signal, ListenersAfterOneThatDestroysTheSignalAreNotCalled) {
  auto signal = std::make_unique<tk::Signal<int>>();
  std::vector<int> calls;
  auto destroying = signal->connect([&](const int& value) {
    calls.push_back(value);
    signal.reset();
  });
  auto later = signal->connect([&](const int& value) { calls.push_back(value * 10); });
  signal->notify(1);
  EXPECT_EQ(calls, (std::vector<int>{1}));
}

}  // namespace
