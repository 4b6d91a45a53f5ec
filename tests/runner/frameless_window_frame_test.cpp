/*
 * Sends double clicks to the native window instead of the widget, so that they pass through the
 * frame's handling before they reach the content. The height of the click picks the target: y 20
 * falls in the caption and y 200 in the content. The content is a label that counts its presses,
 * which shows that a click below the caption got through. One fixture supplies a visible window to
 * both tests.
 */
#include "runner/frameless_window_frame.h"

#include "runner/engine_host_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace {

int gContentPresses = 0;

class PressCounter : public QLabel {
 protected:
  void mousePressEvent(QMouseEvent*) override { ++gContentPresses; }
};

void entryCountingPresses(tk::Engine* engine) { engine->setRootWidget(new PressCounter); }

// As the toolkit does when the window's kind of surface changes.
class RecreatableWindow : public EngineHostWindow {
 public:
  using EngineHostWindow::EngineHostWindow;

  void makeNativeWindowAnew() {
    destroy();
    // Qualified because EngineHostWindow's own create, which takes a title and a place, hides the
    // one inherited from QWidget.
    QWidget::create();
    show();
  }
};

class FramelessWindowFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gContentPresses = 0;
    ASSERT_TRUE(window.create("岚屿学册", {10, 10}, {800, 500}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }));
    native = window.windowHandle();
  }

  RecreatableWindow window{&entryCountingPresses};
  QWindow* native = nullptr;
};

TEST_F(FramelessWindowFrameTest, DoubleClickingTheCaptionMaximisesAndRestoresAndTheContentKeepsItsOwn) {
  QTest::mouseDClick(native, Qt::LeftButton, {}, QPoint(300, 200));
  EXPECT_GT(gContentPresses, 0);
  EXPECT_FALSE(window.isMaximized());
  QTest::mouseDClick(native, Qt::LeftButton, {}, QPoint(300, 20));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }));
  QTest::mouseDClick(native, Qt::LeftButton, {}, QPoint(300, 20));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isMaximized(); }));
}

TEST_F(FramelessWindowFrameTest, TheCaptionStillWorksAfterTheNativeWindowIsMadeAnew) {
  const QPointer<QWindow> before(native);
  window.makeNativeWindowAnew();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(before.isNull()) << "the old native window is gone";
  // The handle is asked for again, as the fixture's native pointer still refers to the destroyed
  // window.
  QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(300, 20));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }));
}

}  // namespace
