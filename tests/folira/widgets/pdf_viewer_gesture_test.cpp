/*
 * Drives the viewer with touch, mouse and native zoom events and with resizes, and checks the view
 * matrix that results. The fixture centres page 3 at zoom 1.5 and counts overlay builds and matrix
 * changes. Gestures show in the matrix at once, while a resize is answered by a task that runs
 * later, so the resize tests wait for a change or a frame. The last test removes the viewer while
 * a move is under way.
 */
#include "folira/widgets/support/viewer_harness.h"

#include "support/run_task.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>

#include <gtest/gtest.h>

namespace {

using viewer_test::Harness;

class PdfViewerGestureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PdfViewerParams params;
    params.boundaryMargin = QMarginsF(120, 120, 120, 120);
    params.preserveWidthOnResize = true;
    params.viewerOverlayBuilder = [this](QWidget* parent, QSizeF, const PdfLinkTapHandler&) {
      ++overlayBuilds;
      return std::vector<QWidget*>{new QWidget(parent)};
    };
    ASSERT_TRUE(harness.openPages(viewer_test::samePages(10), params));
    PdfViewerController& controller = *harness.controller;
    controller.setValue(controller.calcMatrixFor(controller.layout().pageRects[2].center(), 1.5));
    // Added after the matrix is set, so that the setup's own change is not counted.
    harness.controller->addListener(changes);
  }

  QPointF translation() { return PdfMatrix4Ext::zoomedTranslation(harness.controller->value()); }

  Harness harness;
  int overlayBuilds = 0;
  int matrixChanges = 0;
  PdfViewerControllerListener changes = std::make_shared<const std::function<void()>>([this] { ++matrixChanges; });
};

TEST_F(PdfViewerGestureTest, TwoFingersPinchAndOneFingerPans) {
  // Static, so that repeated runs within one process share a single device.
  static QPointingDevice* screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  QWidget* viewport = &harness.viewport();
  const double zoom = harness.controller->currentZoom();
  QTest::touchEvent(viewport, screen).press(0, QPoint(300, 300)).press(1, QPoint(500, 300));
  for (int step = 1; step <= 10; ++step)
    QTest::touchEvent(viewport, screen).move(0, QPoint(300 - 10 * step, 300)).move(1, QPoint(500 + 10 * step, 300));
  // The fingers start 200 apart and end 400 apart, which doubles the zoom. They move evenly about
  // x 400, so the middle of the pinch stays in place.
  EXPECT_NEAR(harness.controller->currentZoom(), zoom * 400 / 200, 0.05);
  QTest::touchEvent(viewport, screen).release(0, QPoint(200, 300)).release(1, QPoint(600, 300));
  EXPECT_TRUE(harness.viewport().activePointers().empty());

  const QPointF before = translation();
  QTest::touchEvent(viewport, screen).press(2, QPoint(400, 400));
  for (int step = 1; step <= 5; ++step) QTest::touchEvent(viewport, screen).move(2, QPoint(400, 400 - 10 * step));
  QTest::touchEvent(viewport, screen).release(2, QPoint(400, 350));
  // The finger goes up by 50 in all; the content has to follow by 12 to 52.
  EXPECT_NEAR(translation().y() - before.y(), -50 + 18, 20);
}

TEST_F(PdfViewerGestureTest, MouseDragPansAndNativeZoomScales) {
  const QPointF before = translation();
  QTest::mousePress(&harness.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 400));
  for (int step = 1; step <= 6; ++step)
    QTest::mouseMove(&harness.viewport(), QPoint(400 - 10 * step, 400));
  QTest::mouseRelease(&harness.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(340, 400));
  EXPECT_LT(translation().x(), before.x() - 40);

  const double zoom = harness.controller->currentZoom();
  // The value of a native zoom gesture is the change in scale, so 0.25 multiplies the zoom by
  // 1.25.
  QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(400, 300),
                            QPointF(400, 300), harness.global(QPointF(400, 300)), 0.25, QPointF());
  QCoreApplication::sendEvent(&harness.viewport(), &pinch);
  EXPECT_NEAR(harness.controller->currentZoom(), zoom * 1.25, 1e-9);
}

TEST_F(PdfViewerGestureTest, OverlaysCoverTheViewAndTheirPointersReachThePanGate) {
  ASSERT_EQ(overlayBuilds, 1);
  QWidget* overlay = harness.viewer->childAt(QPoint(400, 300));
  ASSERT_NE(overlay, &harness.viewport());
  // The press goes to the overlay, which lies over the viewport, yet the viewport has to count the
  // pointer. It must see the release as well, or the pointer would stay active.
  QTest::mousePress(overlay, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(harness.viewport().activePointers().size(), 1u);
  QTest::mouseRelease(overlay, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_TRUE(harness.viewport().activePointers().empty());
}

TEST_F(PdfViewerGestureTest, ResizesBeforeTheTaskRunsKeepTheVisibleWidthInOneChange) {
  const QRectF visible = harness.controller->visibleRect();
  matrixChanges = 0;
  // No event loop runs between the two resizes, so one task has to answer both.
  harness.viewer->resize(700, 600);
  harness.viewer->resize(600, 500);
  ASSERT_TRUE(tk::test::eventually([&] { return matrixChanges > 0; }, "the resize task"));
  // Gives a second matrix change time to arrive before the count is checked.
  ASSERT_TRUE(harness.nextFrame());
  EXPECT_EQ(matrixChanges, 1);
  EXPECT_NEAR(harness.controller->visibleRect().width(), visible.width(), 1e-9);
  EXPECT_NEAR(harness.controller->centerPosition().x(), visible.center().x(), 1e-6);
  EXPECT_GT(overlayBuilds, 1);
  // The point is close to the bottom right corner of the new size, so the overlay found there has
  // been laid out for 600 x 500.
  EXPECT_EQ(harness.viewer->childAt(QPoint(590, 490))->geometry(), harness.viewer->rect());
}

TEST_F(PdfViewerGestureTest, GestureBetweenAResizeAndItsTaskWins) {
  harness.viewer->resize(700, 600);
  QTransform moved = harness.controller->value();
  // translate works in document units: 30 up is 45 view pixels at zoom 1.5.
  moved.translate(0, -30);
  harness.controller->setValue(moved);
  // Read back from the controller, so the comparison is with the matrix it took, not with the one
  // it was given.
  const QTransform gesture = harness.controller->value();
  ASSERT_TRUE(harness.nextFrame());  // the resize task has run
  EXPECT_EQ(harness.controller->value(), gesture);
}

TEST(PdfViewerDisposalTest, ViewerGoneDuringAMoveEndsTheMoveQuietly) {
  Harness harness;
  ASSERT_TRUE(harness.openPages(viewer_test::samePages(5)));
  // A QCoro task starts running when it is called, so the move is already under way when the
  // viewer goes. Waiting for it afterwards must neither throw nor hang.
  auto move = harness.controller->goToPage(4);
  harness.viewer.reset();
  tk::test::run(std::move(move));
  EXPECT_FALSE(harness.controller->isReady());
}

}  // namespace
