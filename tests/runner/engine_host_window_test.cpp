/*
 * Runs a host window through its life with a plain label as content, pumping the event loop
 * because showing and closing may finish after the call that starts them.
 */
#include "runner/engine_host_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace {

int gExitRequests = 0;

void entryWithExitWork(tk::Engine* engine) {
  engine->setRootWidget(new QLabel("application"));
  engine->setExitRequestHandler([]() -> QCoro::Task<bool> {
    ++gExitRequests;
    co_return true;
  });
}

TEST(EngineHostWindowTest, ShowsAfterTheFirstFrameAndClosesOnlyAfterTheExitWork) {
  gExitRequests = 0;
  EngineHostWindow window(&entryWithExitWork);
  ASSERT_TRUE(window.create("岚屿学册", {10, 10}, {1280, 720}));
  EXPECT_FALSE(window.isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }));
  EXPECT_EQ(window.windowTitle(), "岚屿学册");
  window.close();
  // A repeated close must not run the exit handler a second time.
  window.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }));
  EXPECT_EQ(gExitRequests, 1);
}

}  // namespace
