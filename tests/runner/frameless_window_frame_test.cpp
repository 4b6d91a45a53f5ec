#include "runner/frameless_window_frame.h"

#include "runner/engine_host_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QWindow>

namespace {

int gContentPresses = 0;

class PressCounter : public QLabel {
 protected:
  void mousePressEvent(QMouseEvent*) override { ++gContentPresses; }
};

void entryCountingPresses(tk::Engine* engine) { engine->setRootWidget(new PressCounter); }

class FramelessWindowFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gContentPresses = 0;
    ASSERT_TRUE(window.create("岚屿学册", {10, 10}, {800, 500}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }));
    native = window.windowHandle();
  }

  EngineHostWindow window{&entryCountingPresses};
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

}  // namespace
