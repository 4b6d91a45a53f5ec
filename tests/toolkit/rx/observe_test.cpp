/*
 * Checks that a listener added with tk::observe lives as long as its context widget, whether it
 * follows a Signal or an Rx. The tests cover the context ending first, the source ending first,
 * and the listener deleting the context during its own call.
 */
#include "toolkit/rx/observe.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(Observe, FollowsASignalOrAnRxUntilItsContextIsDestroyed) {
  tk::Signal<int> strokesReplaced;
  tk::Rx<int> zoom(1);
  std::vector<int> heard;
  auto page = std::make_unique<QWidget>();
  tk::observe(page.get(), strokesReplaced, [&](const int& count) { heard.push_back(count); });
  // The factor tells the two sources apart in one list: notify(3) gives 3, set(2) gives 200.
  tk::observe(page.get(), zoom, [&](const int& value) { heard.push_back(value * 100); });

  strokesReplaced.notify(3);
  zoom.set(2);
  EXPECT_EQ(heard, (std::vector<int>{3, 200}));
  page.reset();
  strokesReplaced.notify(4);
  zoom.set(3);
  EXPECT_EQ(heard, (std::vector<int>{3, 200}));
  EXPECT_FALSE(strokesReplaced.hasListeners());
}

TEST(Observe, ContextOutlivingItsSourceIsSafe) {
  QWidget page;
  int heard = 0;
  {
    tk::Rx<int> zoom(1);
    tk::observe(&page, zoom, [&](const int&) { ++heard; });
    zoom.set(2);
  }
  EXPECT_EQ(heard, 1);
}

TEST(Observe, ListenerMayDestroyItsOwnContext) {
  tk::Signal<> closed;
  auto* dialog = new QWidget;
  std::vector<const char*> calls;
  tk::observe(dialog, closed, [&] {
    calls.push_back("closing");
    // Destroys the context while the signal is still calling this listener. The second notify must
    // find nobody, since another call would delete the dialog twice.
    delete dialog;
  });
  closed.notify();
  closed.notify();
  EXPECT_EQ(calls, std::vector<const char*>{"closing"});
}

}  // namespace
