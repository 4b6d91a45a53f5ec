/*
 * Drives the viewport's gesture and pointer handlers directly, or sends it Qt events, and reads
 * the outcome from the transformation controller that viewport and test share. A gesture runs as
 * start, updates and end, and after the end the viewport may go on coasting, so those tests poll
 * until it stops. Pointers put down stay in the pointer table until they are finished, and the
 * gates for panning and scaling decide from that table. Translations are offsets of the content,
 * so scrolling down gives a negative y.
 */
#include "folira/widgets/interactive_viewer.h"

#include "folira/widgets/pdf_matrix4_ext.h"
#include "folira/widgets/pdf_viewer_transformation_controller.h"
#include "support/eventually.h"

#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Kinds = std::set<PdfPointerDeviceKind>;

// An 800 by 600 viewport over a 1000 by 1000 child with margins of 120, larger than the viewport
// both ways so that it can pan. Tests that change settings have to call apply() to hand them to
// the viewport.
class InteractiveViewerTest : public ::testing::Test {
 protected:
  InteractiveViewerTest() {
    viewport.resize(800, 600);
    settings.boundaryMargin = QMarginsF(120, 120, 120, 120);
    settings.childSize = QSizeF(1000, 1000);
    settings.onWheelEvent = [this](const PdfViewerScrollSignal&) { ++wheelSignals; };
    settings.onInteractionEnd = [this](const PdfViewerInteractionEnd&) { ++ends; };
    viewport.setSettings(settings);
  }

  void apply() { viewport.setSettings(settings); }
  QPointF translation() const { return PdfMatrix4Ext::zoomedTranslation(controller.value()); }
  double zoom() const { return PdfMatrix4Ext::zoom(controller.value()); }

  // Runs one whole pan: start, a single update at scale 1 and the end. The release velocity is
  // passed in rather than derived from the distance, so a test can choose a fling speed
  // independently of how far it dragged.
  void pan(QPointF by, QPointF velocity) {
    viewport._onScaleStart(QPointF(), QPointF(400, 300));
    viewport._onScaleUpdate({QPointF(), QPointF(400, 300) + by, 1});
    viewport._onScaleEnd(velocity, 0);
  }

  // The function returns each matrix unchanged, so limits seen in the tests come from the viewport
  // and not from the controller. The controller is declared before the viewport because the
  // viewport is built with it and has to be destroyed first.
  PdfViewerTransformationController controller{[](const QTransform& matrix) { return matrix; }};
  InteractiveViewer viewport{controller, nullptr};
  // Declared after the viewport, so it does not exist yet when the viewport is constructed; the
  // constructor body fills it and passes it on.
  InteractiveViewerSettings settings;
  int wheelSignals = 0;
  int ends = 0;
};

// The pan gate is asked with the set of device kinds and the number of pointers, here stylus and
// touch with a count of 2. Scaling is allowed with no pointer down, refused while a stylus is
// among them, and allowed again once two touches remain.
TEST_F(InteractiveViewerTest, GatesSeeEveryPointerAndScaleNeedsFingersOnly) {
  std::optional<std::pair<Kinds, int>> asked;
  settings.panGestureGate = std::make_shared<const std::function<bool(const Kinds&, int)>>(
      [&asked](const Kinds& kinds, int count) {
        asked = std::pair(kinds, count);
        return true;
      });
  apply();
  EXPECT_TRUE(viewport._scaleGestureIsAllowed());
  viewport._handlePointerDown(1, PdfPointerDeviceKind::stylus);
  viewport._handlePointerDown(2, PdfPointerDeviceKind::touch);
  EXPECT_TRUE(viewport._panGestureIsAllowed());
  EXPECT_EQ(asked, std::pair(Kinds{PdfPointerDeviceKind::stylus, PdfPointerDeviceKind::touch}, 2));
  EXPECT_FALSE(viewport._scaleGestureIsAllowed());
  viewport._handlePointerFinished(1);
  viewport._handlePointerDown(3, PdfPointerDeviceKind::touch);
  EXPECT_TRUE(viewport._scaleGestureIsAllowed());
  // The gate installed above still answers true, so the refusal to pan shows that panEnabled
  // overrules it.
  settings.scaleEnabled = false;
  settings.panEnabled = false;
  apply();
  EXPECT_FALSE(viewport._scaleGestureIsAllowed());
  EXPECT_FALSE(viewport._panGestureIsAllowed());
}

// The same signal goes through twice, and only the flag that marks a trackpad differs. As a mouse
// wheel it reaches the callback and leaves the matrix alone; as a trackpad scroll it moves the
// content by -30 and counts as one finished interaction.
TEST_F(InteractiveViewerTest, MouseWheelGoesToTheViewerAndTrackpadScrollsPan) {
  const PdfViewerScrollSignal signal{QPointF(), QPointF(400, 300), QPointF(0, 30), Qt::NoModifier};
  viewport._receivedScroll(signal, false);
  EXPECT_EQ(wheelSignals, 1);
  EXPECT_EQ(translation(), QPointF());
  viewport._receivedScroll(signal, true);
  EXPECT_EQ(translation(), QPointF(0, -30));
  EXPECT_EQ(ends, 1);
}

TEST_F(InteractiveViewerTest, WheelEventsOfATouchpadPanAndThoseOfAMouseDoNot) {
  QPointingDevice touchpad(QStringLiteral("touchpad"), 9, QInputDevice::DeviceType::TouchPad,
                           QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 2, 0);
  const auto scroll = [&](const QPointingDevice* device) {
    // The pixel delta of -30 and the angle delta of -36 differ on purpose of the check below: a
    // translation of -30 shows that the pixel delta was used.
    QWheelEvent event(QPointF(400, 300), QPointF(400, 300), QPoint(0, -30), QPoint(0, -36), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, device);
    QCoreApplication::sendEvent(&viewport, &event);
  };
  scroll(&touchpad);
  EXPECT_EQ(translation(), QPointF(0, -30));
  EXPECT_EQ(wheelSignals, 0);
  scroll(QPointingDevice::primaryPointingDevice());
  EXPECT_EQ(translation(), QPointF(0, -30));
  EXPECT_EQ(wheelSignals, 1);
}

TEST_F(InteractiveViewerTest, TrackpadPinchWithoutPointersScalesAroundItsPosition) {
  viewport._receivedScale(QPointF(), QPointF(100, 100), 2);
  EXPECT_DOUBLE_EQ(zoom(), 2);
  // The focal point must map to itself. At zoom 2 that takes a translation of -100 each way, since
  // 2 * 100 - 100 = 100.
  EXPECT_EQ(controller.value().map(QPointF(100, 100)), QPointF(100, 100));
}

TEST_F(InteractiveViewerTest, FlingBelowFiftyPixelsPerSecondStaysAndAtFiftyCoasts) {
  // Starting at -100 leaves room on both sides, as x may run from -320 to 120. The two drags of 10
  // and the short coast therefore never meet the boundary, which would shorten the measured
  // distance.
  controller.setValue(QTransform::fromTranslate(-100, -100));
  pan(QPointF(10, 0), QPointF(49, 0));
  EXPECT_FALSE(viewport.isCoasting());
  const QPointF released = translation();
  QTest::qWait(150);  // time for a coast that must not come
  EXPECT_EQ(translation(), released);
  pan(QPointF(10, 0), QPointF(50, 0));
  EXPECT_TRUE(viewport.isCoasting());
  EXPECT_TRUE(tk::test::eventually([this] { return !viewport.isCoasting(); }, "the coast to end"));
  // The drag itself accounts for 10 of the distance since the first release. The rest is the coast
  // under exponential friction, velocity / -ln(drag) = 50 / 11.21, about 4.46 pixels.
  EXPECT_NEAR(translation().x() - released.x() - 10, 50 / -std::log(1.35e-5), 0.01);
}

// Both touches stay down for the two rounds. A scale velocity of 0.09 must leave the zoom where
// the fingers left it, while 0.5 carries it further in.
TEST_F(InteractiveViewerTest, PinchCoastsOnlyFromAScaleVelocityOfATenth) {
  viewport._handlePointerDown(1, PdfPointerDeviceKind::touch);
  viewport._handlePointerDown(2, PdfPointerDeviceKind::touch);
  for (double velocity : {0.09, 0.5}) {
    viewport._onScaleStart(QPointF(), QPointF(400, 300));
    viewport._onScaleUpdate({QPointF(), QPointF(400, 300), 1.1});
    // Read before the gesture ends, because the end may start a coast that changes the zoom.
    const double released = zoom();
    viewport._onScaleEnd(QPointF(), velocity);
    EXPECT_EQ(viewport.isCoasting(), velocity >= 0.1) << velocity;
    EXPECT_TRUE(tk::test::eventually([this] { return !viewport.isCoasting(); }, "the coast to end"));
    if (velocity < 0.1) EXPECT_DOUBLE_EQ(zoom(), released);
    else EXPECT_GT(zoom(), released);
  }
}

// A pen arrives as tablet events and is entered under the fixed id penPointerId with the kind
// stylus. That entry blocks scaling until the release removes it; an entry left behind would keep
// scaling blocked.
TEST_F(InteractiveViewerTest, PenDownCountsInThePointerTableUntilItLifts) {
  QPointingDevice pen(QStringLiteral("pen"), 7, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QTabletEvent event(type, &pen, QPointF(100, 100), QPointF(100, 100), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::LeftButton, buttons);
    QCoreApplication::sendEvent(&viewport, &event);
  };
  send(QEvent::TabletPress, Qt::LeftButton);
  EXPECT_EQ(viewport.activePointers(), (std::map<int, PdfPointerDeviceKind>{
                                           {InteractiveViewer::penPointerId, PdfPointerDeviceKind::stylus}}));
  EXPECT_FALSE(viewport._scaleGestureIsAllowed());
  send(QEvent::TabletRelease, Qt::NoButton);
  EXPECT_TRUE(viewport.activePointers().empty());
}

// With a child of 1000, a margin of 120 and a width of 800, x may go down to 800 - 1120 = -320 and
// up to 120. The 400 by 1000 child is taller than the viewport and moves freely by -100, but the
// 400 by 400 child fits entirely and does not move.
TEST_F(InteractiveViewerTest, DragStopsAtTheBoundaryMargin) {
  struct Case {
    QSizeF child;
    QMarginsF margin;
    QPointF delta;
    QPointF expected;
  };
  const QMarginsF margin120(120, 120, 120, 120);
  for (const Case& c : {Case{{1000, 1000}, margin120, {-500, 0}, {-320, 0}},
                        Case{{1000, 1000}, margin120, {200, 0}, {120, 0}},
                        Case{{400, 1000}, {}, {0, -100}, {0, -100}},
                        Case{{400, 400}, {}, {0, -100}, {0, 0}}}) {
    settings.childSize = c.child;
    settings.boundaryMargin = c.margin;
    apply();
    const QTransform moved = viewport._matrixTranslate(QTransform(), c.delta);
    EXPECT_EQ(PdfMatrix4Ext::zoomedTranslation(moved), c.expected) << c.child.width() << " " << c.delta.x();
  }
  // Infinite margins lift the boundary altogether, and the arithmetic must then return the delta
  // itself rather than NaN.
  const double inf = std::numeric_limits<double>::infinity();
  settings.boundaryMargin = QMarginsF(inf, inf, inf, inf);
  apply();
  EXPECT_EQ(PdfMatrix4Ext::zoomedTranslation(viewport._matrixTranslate(QTransform(), QPointF(5000, -9000))),
            QPointF(5000, -9000));
}

TEST_F(InteractiveViewerTest, ScaleStopsAtTheLimitsAndIgnoresUnusableZooms) {
  // The fixture sets no scale limits, so 6 and 0.1 are the defaults of the settings.
  EXPECT_DOUBLE_EQ(PdfMatrix4Ext::zoom(viewport._matrixScale(QTransform(), 100)), 6);
  EXPECT_DOUBLE_EQ(PdfMatrix4Ext::zoom(viewport._matrixScale(QTransform(), 0.001)), 0.1);
  viewport._handlePointerDown(1, PdfPointerDeviceKind::touch);
  viewport._handlePointerDown(2, PdfPointerDeviceKind::touch);
  viewport._onScaleStart(QPointF(), QPointF(400, 300));
  // These scales are skipped, not clamped: infinity would otherwise end at 6 and zero at 0.1. The
  // gesture survives them, so the usable 1.5 that follows still applies from the original start.
  for (double scale : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    viewport._onScaleUpdate({QPointF(), QPointF(400, 300), scale});
    EXPECT_DOUBLE_EQ(zoom(), 1) << scale;
  }
  viewport._onScaleUpdate({QPointF(), QPointF(400, 300), 1.5});
  EXPECT_DOUBLE_EQ(zoom(), 1.5);
  EXPECT_EQ(controller.value().map(QPointF(400, 300)), QPointF(400, 300));
}

}  // namespace
