/*
 * Drives the screen capture overlay with simulated mouse and key input over a fake screen. The
 * fixture starts the capture as a coroutine, waits until the overlay is visible and hands it to
 * the test, which drags or cancels; the coroutine then stores the result and sets a flag that the
 * test waits for. The first grab is the frozen picture and later ones count as live, so the
 * colours of the answer tell which one it was cut from.
 */
#include "runner/screen_region_capture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

// A screen whose every pixel tells its own position; the live screen
// differs from the frozen one by its blue channel.
class FakeScreens {
 public:
  QImage operator()(const QRect& area) {
    ++grabs;
    QImage image(area.size(), QImage::Format_RGB32);
    // The pixel at (39, 34) is red 39 and green 34, with blue 0 in the first grab and 255 in later
    // ones.
    for (int y = 0; y < area.height(); ++y)
      for (int x = 0; x < area.width(); ++x)
        image.setPixel(x, y, qRgb((area.x() + x) % 256, (area.y() + y) % 256, grabs == 1 ? 0 : 255));
    return image;
  }
  int grabs = 0;
};

class ScreenRegionCaptureTest : public ::testing::Test {
 protected:
  // Starts a capture and gives its overlay once it is up.
  ScreenRegionCapture* start(bool hideApp) {
    // The fixture comes in as a parameter, since the coroutine outlives the temporary lambda and
    // captures would be gone after the first suspension. The task is kept in a member for as long
    // as the capture runs.
    task.emplace([](ScreenRegionCaptureTest* self, bool hide) -> QCoro::Task<void> {
      // Passed by reference so that the grabs are counted in the fixture's object, not in a copy.
      self->result = co_await ScreenRegionCapture::captureAsync(&self->root, hide, std::ref(self->screens));
      self->ended = true;
    }(this, hideApp));
    ScreenRegionCapture* overlay = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      overlay = overlayWindow();
      return overlay != nullptr;
    }));
    return overlay;
  }
  static ScreenRegionCapture* overlayWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* overlay = qobject_cast<ScreenRegionCapture*>(widget); overlay && overlay->isVisible()) return overlay;
    return nullptr;
  }
  void waitForEnd() { ASSERT_TRUE(QTest::qWaitFor([&] { return ended; })); }

  QWidget root;
  FakeScreens screens;
  std::optional<QCoro::Task<void>> task;
  std::optional<QByteArray> result;
  bool ended = false;
};

TEST_F(ScreenRegionCaptureTest, ADragEitherWayAnswersTheLiveRectangleAsPng) {
  for (const auto& [from, to] : {std::pair{QPoint(10, 20), QPoint(40, 35)}, std::pair{QPoint(40, 35), QPoint(10, 20)}}) {
    // Both are reset for each direction: the first grab must count as frozen again, and a flag
    // still set would end the wait at once.
    screens.grabs = 0;
    ended = false;
    ScreenRegionCapture* overlay = start(false);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->geometry(), QGuiApplication::primaryScreen()->virtualGeometry());
    QTest::mousePress(overlay, Qt::LeftButton, {}, from);
    QTest::mouseMove(overlay, (from + to) / 2);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, to);
    waitForEnd();
    ASSERT_TRUE(result);
    const QImage image = QImage::fromData(*result, "PNG");
    // From (10, 20) to (40, 35) is 30 by 15, with the end point itself left out.
    ASSERT_EQ(image.size(), QSize(30, 15));
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 255)) << "taken afresh from the live screen";
    // The last pixel lies at 10 + 29 = 39 and 20 + 14 = 34.
    EXPECT_EQ(image.pixel(29, 14), qRgb(39, 34, 255));
  }
}

TEST_F(ScreenRegionCaptureTest, EscapeARightClickOrATinyDragCancel) {
  const std::function<void(ScreenRegionCapture*)> cancels[] = {
      [](ScreenRegionCapture* overlay) { QTest::keyClick(overlay, Qt::Key_Escape); },
      [](ScreenRegionCapture* overlay) { QTest::mouseClick(overlay, Qt::RightButton, {}, QPoint(5, 5)); },
      [](ScreenRegionCapture* overlay) {
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        // One pixel wide but 25 tall: a single short side is enough to cancel.
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(6, 30));
      }};
  for (const auto& cancel : cancels) {
    ended = false;
    // A leftover value, so that an empty result can only come from this capture having answered.
    result = QByteArray("stale");
    ScreenRegionCapture* overlay = start(false);
    ASSERT_TRUE(overlay);
    cancel(overlay);
    waitForEnd();
    EXPECT_EQ(result, std::nullopt);
  }
}

TEST_F(ScreenRegionCaptureTest, AHiddenApplicationWindowComesBackAfterTheCapture) {
  root.show();
  // Minimised beforehand to show that the window returns in a usable state, not merely as it was.
  root.showMinimized();
  ScreenRegionCapture* overlay = start(true);
  ASSERT_TRUE(overlay);
  EXPECT_FALSE(root.isVisible());
  QTest::keyClick(overlay, Qt::Key_Escape);
  waitForEnd();
  EXPECT_TRUE(root.isVisible());
  EXPECT_FALSE(root.windowState() & Qt::WindowMinimized);
}

}  // namespace
