/*
 * Sends key and wheel events to the viewer and checks the pan, the zoom and the interacting state
 * they lead to. The fixture starts at zoom 2, so a pan in document units shows up doubled in the
 * view matrix. Pans are complete when the event returns and are compared at once; zoom changes are
 * animated, so the tests wait until the expected zoom stop is reached. That stop is worked out
 * from the viewer's own list. Interaction ends by a timer after the input, which the tests wait
 * for too.
 */
#include "folira/widgets/pdf_viewer_zoom_stops.h"
#include "folira/widgets/support/viewer_harness.h"

#include "support/run_task.h"

#include <QKeyEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::DoubleEq;
using testing::Matches;
using viewer_test::Harness;

class PdfViewerInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PdfViewerParams params;
    params.boundaryMargin = QMarginsF(120, 120, 120, 120);
    ASSERT_TRUE(harness.openPages(viewer_test::samePages(10), params));
    // Zoom 2 around the middle of page 3, clear of every edge.
    PdfViewerController& controller = *harness.controller;
    controller.setValue(controller.calcMatrixFor(controller.layout().pageRects[2].center(), 2));
  }

  QPointF translation() { return PdfMatrix4Ext::zoomedTranslation(harness.controller->value()); }

  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false,
           QEvent::Type type = QEvent::KeyPress, bool* accepted = nullptr) {
    QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
    // A Qt event starts out accepted. Clearing the flag first makes it tell whether the viewer
    // took the key.
    event.setAccepted(false);
    QCoreApplication::sendEvent(harness.viewer.get(), &event);
    if (accepted) *accepted = event.isAccepted();
  }

  void wheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF local(400, 300);
    // The pixel delta is left empty, as with a plain mouse wheel, so the angle delta is what the
    // viewer has to go by.
    QWheelEvent event(local, harness.global(local), QPoint(), angleDelta, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(&harness.viewport(), &event);
  }

  // Zoom moves run in steps of an animation; this waits for the last one.
  ::testing::AssertionResult zoomReaches(double zoom) {
    // DoubleEq allows only rounding differences, so a step of the animation that is merely close
    // to the stop does not end the wait.
    return tk::test::eventually([&] { return Matches(DoubleEq(zoom))(harness.controller->currentZoom()); },
                                "the zoom to reach its stop");
  }

  Harness harness;
};

TEST_F(PdfViewerInputTest, ArrowKeysPanByTwentyFiveDocumentUnitsOncePerPress) {
  struct Case {
    Qt::Key key;
    QPointF contentMove;  // view pixels at zoom 2
  };
  for (const Case& c : {Case{Qt::Key_Down, {0, -50}}, Case{Qt::Key_Up, {0, 50}}, Case{Qt::Key_Left, {50, 0}},
                        Case{Qt::Key_Right, {-50, 0}}}) {
    const QPointF before = translation();
    key(c.key);
    // Repeats of a held key must add nothing: the press and two repeats together give 25 units * 2
    // = 50 pixels. The content moves against the arrow, so Key_Down makes y smaller.
    key(c.key, Qt::NoModifier, true);
    key(c.key, Qt::NoModifier, true);
    bool released = false;
    key(c.key, Qt::NoModifier, false, QEvent::KeyRelease, &released);
    EXPECT_EQ(translation() - before, c.contentMove) << c.key;
    EXPECT_TRUE(released);
  }
}

TEST_F(PdfViewerInputTest, EqualSignZoomsOnlyWithControlAndUnknownKeysPassOn) {
  const double zoom = harness.controller->currentZoom();
  bool accepted = false;
  key(Qt::Key_Equal, Qt::NoModifier, false, QEvent::KeyPress, &accepted);
  harness.settle();  // long enough for a zoom move that must not come
  // The key is taken even though it does nothing without Control, unlike Key_A below, which is
  // passed on.
  EXPECT_TRUE(accepted);
  EXPECT_DOUBLE_EQ(harness.controller->currentZoom(), zoom);
  key(Qt::Key_A, Qt::NoModifier, false, QEvent::KeyPress, &accepted);
  EXPECT_FALSE(accepted);
  const std::vector<double>& stops = harness.state().zoomStops();
  const double up = PdfViewerZoomStops::findNextZoomStop(stops, true, zoom);
  key(Qt::Key_Equal, Qt::ControlModifier);
  // The zoom has to arrive before the next key, since the stop expected for Key_Minus is counted
  // from it.
  ASSERT_TRUE(zoomReaches(up)) << harness.controller->currentZoom();
  EXPECT_GT(harness.controller->currentZoom(), zoom);
  key(Qt::Key_Minus, Qt::ControlModifier);
  ASSERT_TRUE(zoomReaches(PdfViewerZoomStops::findNextZoomStop(stops, false, up))) << harness.controller->currentZoom();
  // The starting zoom need not be a stop itself, so one step up and one down may end beside it. At
  // zoom 2 the tolerance is 0.01 + 0.4 = 0.41.
  EXPECT_NEAR(harness.controller->currentZoom(), zoom, 0.01 + zoom * 0.2);
}

TEST_F(PdfViewerInputTest, WheelPansByAFifthOfItsDeltaInDocumentUnits) {
  const QPointF before = translation();
  wheel(QPoint(0, -120));  // one notch towards the end: a delta of (0, 100)
  // A fifth of 100 is 20 document units, which is 40 pixels at zoom 2; the content moves up.
  EXPECT_EQ(translation() - before, QPointF(0, -40));
  EXPECT_TRUE(harness.state().isInteracting());
  EXPECT_TRUE(harness.interactionEnded());
}

TEST_F(PdfViewerInputTest, ControlWheelStepsTheZoomOnceAndPansWhenScalingIsOff) {
  const std::vector<double>& stops = harness.state().zoomStops();
  const double zoom = harness.controller->currentZoom();
  // The first stop at least 0.01 above the zoom, so a stop practically equal to it does not count
  // as a step. This relies on ascending stops with one above the current zoom.
  const double next = *std::find_if(stops.begin(), stops.end(), [zoom](double stop) { return stop - zoom >= 0.01; });
  wheel(QPoint(0, 120), Qt::ControlModifier);
  EXPECT_TRUE(zoomReaches(next)) << harness.controller->currentZoom();

  Harness unscaled;
  PdfViewerParams params;
  params.scaleEnabled = false;
  ASSERT_TRUE(unscaled.openPages(viewer_test::samePages(10), params));
  const QTransform before = unscaled.controller->value();
  const QPointF local(400, 300);
  // Built by hand because wheel() sends to the fixture's own viewer.
  QWheelEvent event(local, unscaled.global(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&unscaled.viewport(), &event);
  // Compared exactly: a pan must leave the scale untouched.
  EXPECT_EQ(unscaled.controller->currentZoom(), PdfMatrix4Ext::zoom(before));
  EXPECT_LT(unscaled.controller->value().dy(), before.dy());
}

TEST_F(PdfViewerInputTest, QuickControlWheelNotchesEachStepTheZoomOnceAroundTheSamePoint) {
  const std::vector<double>& stops = harness.state().zoomStops();
  const double zoom = harness.controller->currentZoom();
  const QPointF pointInMiddle = harness.controller->value().inverted().map(QPointF(400, 300));
  double expected = zoom;
  // All three within one move's time, the way a wheel turned briskly sends them.
  for (int notch = 0; notch < 3; ++notch) {
    wheel(QPoint(0, 120), Qt::ControlModifier);
    // Each notch counts from the stop the one before was heading for, not from the zoom the
    // animation has reached so far; otherwise quick notches would be lost.
    expected = PdfViewerZoomStops::findNextZoomStop(stops, true, expected);
  }
  // Makes sure that three steps lead further than one, without which the check below could not
  // tell them apart.
  ASSERT_GT(expected, PdfViewerZoomStops::findNextZoomStop(stops, true, zoom));
  EXPECT_TRUE(zoomReaches(expected)) << harness.controller->currentZoom();
  const QPointF stillInMiddle = harness.controller->value().inverted().map(QPointF(400, 300));
  // The document point under the mouse has to stay there through all the steps, to within half a
  // document unit.
  EXPECT_NEAR(stillInMiddle.x(), pointInMiddle.x(), 0.5);
  EXPECT_NEAR(stillInMiddle.y(), pointInMiddle.y(), 0.5);

  for (int notch = 0; notch < 2; ++notch) {
    // Turning back goes through the same stops downwards, again counted from the last target.
    wheel(QPoint(0, -120), Qt::ControlModifier);
    expected = PdfViewerZoomStops::findNextZoomStop(stops, false, expected);
  }
  EXPECT_TRUE(zoomReaches(expected)) << harness.controller->currentZoom();
}

TEST_F(PdfViewerInputTest, InteractionStaysOnWhenANewGestureStartsBeforeTheEndTimer) {
  InteractiveViewer& viewport = harness.viewport();
  // Calling the handlers directly leaves the timing to the waits below, with no real pointer
  // events in between.
  viewport._onScaleStart(QPointF(), QPointF(100, 100));
  viewport._onScaleEnd(QPointF(), 0);
  // Together longer than the end timer, which the new gesture must stop.
  QTest::qWait(250);
  viewport._onScaleStart(QPointF(), QPointF(100, 100));
  QTest::qWait(150);
  // Only the second gesture's own end may start the timer that ends the interaction.
  EXPECT_TRUE(harness.state().isInteracting());
  viewport._onScaleEnd(QPointF(), 0);
  EXPECT_TRUE(harness.interactionEnded());
}

}  // namespace
