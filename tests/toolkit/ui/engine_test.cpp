/*
 * Tests when tk::Engine runs callbacks queued with afterNextFrame(), how it replaces its root
 * widget and how it answers exit requests. Callbacks arrive from the event loop and not from
 * within the call, so the tests wait for them.
 */
#include "toolkit/ui/engine.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QWindow>

namespace {

TEST(EngineTest, TheFirstFrameWaitsForARootWidget) {
  QWidget view;
  tk::Engine engine(&view);
  int frames = 0;
  // The view is never shown in this test, so setting the root alone has to be enough to release
  // the callback.
  engine.afterNextFrame([&] { ++frames; });
  QTest::qWait(20);
  EXPECT_EQ(frames, 0);
  engine.setRootWidget(new QLabel("root"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return frames == 1; }));
}

TEST(EngineTest, AVisibleViewCallsBackAfterItPainted) {
  QWidget view;
  view.resize(200, 100);
  tk::Engine engine(&view);
  auto* root = new QLabel("root");
  engine.setRootWidget(root);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  bool called = false;
  engine.afterNextFrame([&] { called = true; });
  EXPECT_FALSE(called);
  EXPECT_TRUE(QTest::qWaitFor([&] { return called; }));
}

// The host shows its window after the first frame; what waits for a frame
// after that waits for the window's real first paint.
TEST(EngineTest, CallbacksAfterTheOneThatShowsTheWindowWaitForItsPaint) {
  QWidget view;
  view.resize(200, 100);
  tk::Engine engine(&view);
  engine.afterNextFrame([&] { view.show(); });
  engine.setRootWidget(new QLabel("root"));
  bool exposedWhenCalled = false;
  bool called = false;
  // Queued before the event loop has run, so both callbacks are pending at the first frame.
  // Running them together would find the window not yet exposed.
  engine.afterNextFrame([&] {
    called = true;
    exposedWhenCalled = view.windowHandle() && view.windowHandle()->isExposed();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return called; }));
  EXPECT_TRUE(exposedWhenCalled);
}

TEST(EngineTest, ANewRootReplacesTheOldOne) {
  QWidget view;
  tk::Engine engine(&view);
  // QPointer turns null when the widget is destroyed, which shows that the engine deletes the old
  // root and does not just hide it.
  QPointer<QWidget> first = new QLabel("first");
  engine.setRootWidget(first);
  engine.setRootWidget(new QLabel("second"));
  EXPECT_EQ(static_cast<QLabel*>(engine.rootWidget())->text(), "second");
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
}

TEST(EngineTest, WithoutAHandlerTheExitIsAllowed) {
  QWidget view;
  tk::Engine engine(&view);
  EXPECT_TRUE(QCoro::waitFor(engine.requestExit()));
  // Once a handler is set, its answer replaces the default yes.
  engine.setExitRequestHandler([]() -> QCoro::Task<bool> { co_return false; });
  EXPECT_FALSE(QCoro::waitFor(engine.requestExit()));
}

}  // namespace
