/*
 * Feeds made-up wheel and pointer events to a VorazoInteractiveViewer and checks the matrix it
 * writes and the callbacks it makes. The fixture shares one observable matrix with the viewer and
 * logs each callback as a string, so a test can check both the resulting view and the order of the
 * reports. A gesture is a sequence of handlePointer() calls in which the pointer id ties each move
 * and up to its down.
 */
#include "pages/study/canvas/vorazo_interactive_viewer.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Phase = DrawingPointerEvent::Phase;

DrawingPointerEvent pointer(Phase phase, PointerKind kind, QPointF at, int id) {
  return {kind, phase, 1, id, at, at, 1, 0, 1, Qt::LeftButton, DrawingPointerEvent::now()};
}

// The angle is in Qt's eighths of a degree, so 120 is one notch of a common wheel.
QWheelEvent wheel(QPointF at, QPoint angle, Qt::ScrollPhase phase = Qt::NoScrollPhase, QPoint pixels = {}) {
  return QWheelEvent(at, at, pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
}

class VorazoInteractiveViewerTest : public ::testing::Test {
 protected:
  VorazoInteractiveViewerTest() {
    viewer.onInteractionStart = [this](const auto&) { calls << "start"; };
    // The scale is written with Qt's default six significant digits, so exp(0.5) is logged as
    // "update 1.64872". Expected strings must be formatted in the same way.
    viewer.onInteractionUpdate = [this](const auto& update) { calls << QStringLiteral("update %1").arg(update.scale); };
    viewer.onInteractionEnd = [this](const auto&) { calls << "end"; };
  }
  // Declared before the viewer because the viewer's initialiser takes it.
  tk::Rx<QTransform> matrix{QTransform()};
  // Zoom is held between 0.5 and 4, and touch is the only kind listed here, which is why mouse
  // drags leave the matrix alone.
  VorazoInteractiveViewer viewer{matrix, 0.5, 4, {PointerKind::touch}};
  QStringList calls;
};

TEST_F(VorazoInteractiveViewerTest, AWheelStepZoomsByTheExponentialOfItsDeltaAboutThePointer) {
  const QWheelEvent down = wheel({100, 50}, {0, -120});
  EXPECT_TRUE(viewer.handleWheel(down));
  // The factor is exp(delta / 240): -120 gives exp(-0.5), about 0.607, which is still above the
  // lower limit of 0.5.
  EXPECT_NEAR(VorazoInteractiveViewer::zoomOf(matrix.value()), std::exp(-0.5), 1e-12);
  EXPECT_NEAR(matrix.value().map(QPointF(100, 50)).x(), 100, 1e-9);
  EXPECT_EQ(calls.size(), 3);
  calls.clear();
  EXPECT_FALSE(viewer.handleWheel(wheel({100, 50}, {120, 0}))) << "a sideways wheel does nothing";
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(VorazoInteractiveViewerTest, WithScalingOffAWheelStillReportsButLeavesTheMatrix) {
  viewer.scaleEnabled = [] { return false; };
  viewer.handleWheel(wheel({0, 0}, {0, 120}));
  EXPECT_EQ(matrix.value(), QTransform());
  EXPECT_EQ(calls, (QStringList{"start", QStringLiteral("update %1").arg(std::exp(0.5)), "end"}));
}

TEST_F(VorazoInteractiveViewerTest, TheZoomIsClampedAndTranslationIsNot) {
  // Unclamped, three notches already give exp(1.5), about 4.48, so the limit of 4 is reached on
  // the third and the other seven must not pass it.
  for (int i = 0; i < 10; ++i) viewer.handleWheel(wheel({0, 0}, {0, 120}));
  EXPECT_DOUBLE_EQ(VorazoInteractiveViewer::zoomOf(matrix.value()), 4);
  viewer.handlePointer(pointer(Phase::down, PointerKind::touch, {0, 0}, 1));
  for (int i = 1; i <= 10; ++i) viewer.handlePointer(pointer(Phase::move, PointerKind::touch, {i * 1000.0, 0}, 1));
  viewer.handlePointer(pointer(Phase::up, PointerKind::touch, {10000, 0}, 1));
  // The pan is in view pixels: ten moves of 1000 add up to 10000 and are not multiplied by the
  // zoom of 4.
  EXPECT_NEAR(matrix.value().dx(), 10000, 1e-6);
}

TEST_F(VorazoInteractiveViewerTest, AStylusDownStopsAFingerPanAndMouseDragsNeverPan) {
  viewer.handlePointer(pointer(Phase::down, PointerKind::stylus, {50, 50}, 9));
  viewer.handlePointer(pointer(Phase::down, PointerKind::touch, {0, 0}, 1));
  viewer.handlePointer(pointer(Phase::move, PointerKind::touch, {30, 0}, 1));
  EXPECT_EQ(matrix.value(), QTransform());
  // Both pointers are lifted before the mouse part, so that neither the stylus nor the finger can
  // be what holds the mouse drag back.
  viewer.handlePointer(pointer(Phase::up, PointerKind::touch, {30, 0}, 1));
  viewer.handlePointer(pointer(Phase::up, PointerKind::stylus, {50, 50}, 9));
  viewer.handlePointer(pointer(Phase::down, PointerKind::mouse, {0, 0}, 2));
  viewer.handlePointer(pointer(Phase::move, PointerKind::mouse, {30, 0}, 2));
  EXPECT_EQ(matrix.value(), QTransform());
}

TEST_F(VorazoInteractiveViewerTest, APinchZoomsAboutTheFingersAndStopsAtTheLimit) {
  viewer.handlePointer(pointer(Phase::down, PointerKind::touch, {90, 100}, 1));
  viewer.handlePointer(pointer(Phase::down, PointerKind::touch, {110, 100}, 2));
  viewer.handlePointer(pointer(Phase::move, PointerKind::touch, {80, 100}, 1));
  viewer.handlePointer(pointer(Phase::move, PointerKind::touch, {120, 100}, 2));
  // The fingers go from 20 to 40 pixels apart, hence a zoom of 2. They move one at a time, so the
  // midpoint passes through 95 before it returns to 100.
  EXPECT_NEAR(VorazoInteractiveViewer::zoomOf(matrix.value()), 2, 1e-9);
  EXPECT_NEAR(matrix.value().map(QPointF(100, 100)).x(), 100, 1e-6) << "the point between the fingers stays";
  viewer.handlePointer(pointer(Phase::move, PointerKind::touch, {0, 100}, 1));
  viewer.handlePointer(pointer(Phase::move, PointerKind::touch, {200, 100}, 2));
  // A spread of 200 over the first 20 asks for a zoom of 10, which is cut to 4 with the midpoint
  // still in place.
  EXPECT_NEAR(VorazoInteractiveViewer::zoomOf(matrix.value()), 4, 1e-9);
  EXPECT_NEAR(matrix.value().map(QPointF(100, 100)).x(), 100, 1e-6);
}

}  // namespace
