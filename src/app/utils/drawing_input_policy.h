#pragma once

#include "utils/draw_mode.h"
#include "utils/pointer_kind.h"

#include <QPointF>

struct DrawingPointerEvent;

// Which pointers draw, tap, erase by pressure or press on locked pictures,
// the same on every drawing surface.
class DrawingInputPolicy {
 public:
  static bool shouldHandleDrawingPointer(DrawMode mode, PointerKind kind);
  static bool shouldPrioritizeStylusWriting(DrawMode mode, PointerKind kind);
  static bool shouldCommitStrokeOnPointerUp(DrawMode mode, bool isTap, PointerKind kind);
  static bool shouldTrackTapeTapPointer(DrawMode mode, PointerKind kind);
  static bool shouldTrackCanvasTapToolPointer(DrawMode mode, PointerKind kind);
  static bool shouldHandlePressureEraser(DrawMode mode, PointerKind kind);
  static bool shouldStartLockedPicturePress(const DrawingPointerEvent& down);
  // Times in milliseconds, positions in logical pixels.
  static bool isTapGesture(QPointF downPosition, qint64 downTime, PointerKind kind, qint64 upTime,
                           QPointF upPosition);
};
