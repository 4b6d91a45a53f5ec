/*
 * Checks the path from raw Qt input to drawing decisions. Tablet and mouse events are first turned
 * into samples with a pointer kind, phase, pressure, tilt and timestamp; the policy then decides
 * from the draw mode and the pointer kind whether a pointer draws, erases, taps or commits a
 * stroke. The last test covers the mapper that keeps a stroke's coordinates steady while the view
 * changes under it.
 */
#include "utils/drawing_input_policy.h"

#include "utils/drawing_pointer_event.h"
#include "utils/frozen_stroke_coordinate_mapper.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>

#include <gtest/gtest.h>

namespace {

using P = DrawingInputPolicy;

TEST(DrawingInputPolicy, RoutesPointersByMode) {
  // In stylus mode a finger does not draw, but its taps on tapes and tap tools are still tracked,
  // so touch cannot simply be dropped in that mode.
  EXPECT_FALSE(P::shouldHandleDrawingPointer(DrawMode::stylus, PointerKind::touch));
  EXPECT_TRUE(P::shouldTrackTapeTapPointer(DrawMode::stylus, PointerKind::touch));
  EXPECT_TRUE(P::shouldTrackCanvasTapToolPointer(DrawMode::stylus, PointerKind::touch));
  EXPECT_FALSE(P::shouldTrackTapeTapPointer(DrawMode::stylus, PointerKind::stylus));
  EXPECT_TRUE(P::shouldHandleDrawingPointer(DrawMode::finger, PointerKind::mouse));
  EXPECT_TRUE(P::shouldHandlePressureEraser(DrawMode::finger, PointerKind::touch));
  EXPECT_FALSE(P::shouldHandlePressureEraser(DrawMode::stylus, PointerKind::touch));
  EXPECT_TRUE(P::shouldHandlePressureEraser(DrawMode::stylus, PointerKind::invertedStylus));
  EXPECT_TRUE(P::shouldCommitStrokeOnPointerUp(DrawMode::stylus, true, PointerKind::stylus));
  EXPECT_FALSE(P::shouldCommitStrokeOnPointerUp(DrawMode::finger, true, PointerKind::stylus));
  EXPECT_TRUE(P::shouldCommitStrokeOnPointerUp(DrawMode::finger, false, PointerKind::touch));
}

TEST(DrawingInputPolicy, TapsDependOnThePointer) {
  // The arguments are the start point, start time, pointer kind, end time and end point. A stylus
  // may move 8 within 250 and still tap, while a touch may move 5 but not 6. A press of 300 is too
  // long for a stylus even when it does not move.
  EXPECT_TRUE(P::isTapGesture({0, 0}, 0, PointerKind::stylus, 250, {8, 0}));
  EXPECT_FALSE(P::isTapGesture({0, 0}, 0, PointerKind::touch, 250, {8, 0}));
  EXPECT_TRUE(P::isTapGesture({0, 0}, 0, PointerKind::touch, 200, {5, 0}));
  EXPECT_FALSE(P::isTapGesture({0, 0}, 0, PointerKind::touch, 200, {6, 0}));
  EXPECT_FALSE(P::isTapGesture({0, 0}, 0, PointerKind::stylus, 300, {0, 0}));
}

TEST(DrawingPointerEvent, APenBringsItsTiltAndItsEraserEndErases) {
  // The device's pointer type, not the event type, marks the eraser end, and the sample must
  // report it as an inverted stylus. The tilt capabilities are declared because the event below
  // carries tilt.
  const QPointingDevice eraserEnd("eraser", 78, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Eraser,
                                  QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                                      QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt,
                                  1, 2);
  const QPointF at(4, 5);
  QTabletEvent tilted(QEvent::TabletMove, &eraserEnd, at, at, 0.4, 12, -8, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                      Qt::LeftButton);
  const auto samples = DrawingPointerEvent::fromEvent(tilted);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].kind, PointerKind::invertedStylus);
  EXPECT_DOUBLE_EQ(samples[0].xTilt, 12);
  EXPECT_DOUBLE_EQ(samples[0].yTilt, -8);
}

TEST(DrawingPointerEvent, MapsTabletAndMouseEventsAndIgnoresSynthesisedMice) {
  const QPointF at(4, 5);
  QTabletEvent eraser(QEvent::TabletPress, QPointingDevice::primaryPointingDevice(), at, at, 0.7, 0, 0, 0, 0, 0,
                      Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
  const auto tablet = DrawingPointerEvent::fromEvent(eraser);
  ASSERT_EQ(tablet.size(), 1u);
  EXPECT_EQ(tablet[0].phase, DrawingPointerEvent::Phase::down);
  EXPECT_DOUBLE_EQ(tablet[0].pressure, 0.7);

  // The left press arrives while the right button is also held. It still gives a mouse sample, but
  // one that must not start a press on a locked picture.
  QMouseEvent both(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton | Qt::RightButton,
                   Qt::NoModifier);
  const auto mouse = DrawingPointerEvent::fromEvent(both);
  ASSERT_EQ(mouse.size(), 1u);
  EXPECT_EQ(mouse[0].kind, PointerKind::mouse);
  EXPECT_FALSE(P::shouldStartLockedPicturePress(mouse[0]));

  // Qt can create mouse events from touches, and such an event names the touch screen as its
  // device. Dropping it keeps one touch from being handled twice.
  const QPointingDevice touchScreen("touch", 77, QInputDevice::DeviceType::TouchScreen,
                                    QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 5, 0);
  QMouseEvent synthesised(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                          &touchScreen);
  EXPECT_TRUE(DrawingPointerEvent::fromEvent(synthesised).empty());
}

TEST(DrawingPointerEvent, SamplesOfOneMillisecondAreStampedApartInMicroseconds) {
  const QPointF at(4, 5);
  QMouseEvent first(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent second(QEvent::MouseMove, at + QPointF(3, 0), at + QPointF(3, 0), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
  // Equal event times make the two samples indistinguishable by Qt's millisecond stamp, so the
  // order must come from the finer clock that now() reads.
  first.setTimestamp(1000);
  second.setTimestamp(1000);
  const auto earlier = DrawingPointerEvent::fromEvent(first).at(0).timestamp;
  const auto spacing = std::chrono::microseconds(600);
  // Spins instead of sleeping, as a sleep may overrun by far more than the 600 microseconds
  // wanted.
  while (DrawingPointerEvent::now() - earlier < spacing) {
  }
  const auto later = DrawingPointerEvent::fromEvent(second).at(0).timestamp;
  EXPECT_GE(later - earlier, spacing);
  // The upper bound is loose so that a slow machine passes, yet it still catches a stamp in the
  // wrong unit or from another clock.
  EXPECT_LT(later - earlier, std::chrono::milliseconds(1000));
}

TEST(FrozenStrokeCoordinateMapper, KeepsTheMappingOfTheStrokeStart) {
  double zoom = 2;
  // Captures zoom by reference, so the later change to 4 does alter what this live mapping
  // returns.
  const auto live = [&](QPointF global) -> std::optional<QPointF> { return global / zoom; };
  const auto mapper = FrozenStrokeCoordinateMapper::capture(live, {10, 10});
  ASSERT_TRUE(mapper);
  zoom = 4;
  // Zoom 2 from the start of the stroke still applies: (20, 30) becomes (10, 15), where the live
  // mapping would now give (5, 7.5).
  EXPECT_EQ(mapper->mapGlobalToCanvas({20, 30}), QPointF(10, 15));
  // A mapping that has no answer at the start point gives no mapper, so callers must check the
  // result.
  EXPECT_FALSE(FrozenStrokeCoordinateMapper::capture([](QPointF) { return std::optional<QPointF>(); }, {0, 0}));
}

}  // namespace
