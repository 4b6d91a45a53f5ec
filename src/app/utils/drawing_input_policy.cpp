/*
 * Decides from the draw mode and the kind of pointer which input may draw, erase, tap or press. No
 * state is kept: each answer follows from the arguments alone.
 */
#include "utils/drawing_input_policy.h"

#include "utils/drawing_pointer_event.h"

#include <QLineF>

bool DrawingInputPolicy::shouldHandleDrawingPointer(DrawMode mode, PointerKind kind) {
  return mode == DrawMode::finger || isStylus(kind);
}

bool DrawingInputPolicy::shouldPrioritizeStylusWriting(DrawMode mode, PointerKind kind) {
  return mode == DrawMode::stylus && isStylus(kind);
}

// In stylus mode a pen's tap still commits, so a dot can be written; in finger mode a tap commits
// nothing, even from a pen.
bool DrawingInputPolicy::shouldCommitStrokeOnPointerUp(DrawMode mode, bool isTap, PointerKind kind) {
  return shouldPrioritizeStylusWriting(mode, kind) || !isTap;
}

bool DrawingInputPolicy::shouldTrackTapeTapPointer(DrawMode mode, PointerKind kind) {
  return mode == DrawMode::stylus && !isStylus(kind);
}

bool DrawingInputPolicy::shouldTrackCanvasTapToolPointer(DrawMode mode, PointerKind kind) {
  return shouldHandleDrawingPointer(mode, kind) || kind == PointerKind::touch;
}

// Unlike drawing, finger mode does not admit every pointer here: a mouse is refused.
bool DrawingInputPolicy::shouldHandlePressureEraser(DrawMode mode, PointerKind kind) {
  return isStylus(kind) || (mode == DrawMode::finger && kind == PointerKind::touch);
}

// The comparison is exact: a mouse with a second button held besides the left one does not start a
// press.
bool DrawingInputPolicy::shouldStartLockedPicturePress(const DrawingPointerEvent& down) {
  return down.kind == PointerKind::touch || (down.kind == PointerKind::mouse && down.buttons == Qt::LeftButton);
}

bool DrawingInputPolicy::isTapGesture(QPointF downPosition, qint64 downTime, PointerKind kind, qint64 upTime,
                                      QPointF upPosition) {
  const qint64 timeLimit = isStylus(kind) ? 300 : 220;
  const double distanceLimit = isStylus(kind) ? 10 : 6;
  // Both limits are exclusive: a touch that lasts 219 and moves 5 is a tap, one that lasts 220 is
  // not.
  if (upTime - downTime >= timeLimit) return false;
  return QLineF(downPosition, upPosition).length() < distanceLimit;
}
