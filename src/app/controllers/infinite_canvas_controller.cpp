/*
 * Matrix arithmetic shared by canvas views: measuring a view's zoom, judging a stored view and
 * building the first view.
 */
#include "controllers/infinite_canvas_controller.h"

#include <algorithm>
#include <cmath>

// Uses row lengths, so rotation does not matter: m11 = 0 and m12 = 2, a quarter turn at scale 2,
// gives 2.
double InfiniteCanvasController::zoomOf(const QTransform& matrix) {
  return std::max(std::hypot(matrix.m11(), matrix.m12()), std::hypot(matrix.m21(), matrix.m22()));
}

bool InfiniteCanvasController::isUsableViewMatrix(const QTransform& matrix) {
  const double entries[] = {matrix.m11(), matrix.m12(), matrix.m13(), matrix.m21(), matrix.m22(),
                            matrix.m23(), matrix.m31(), matrix.m32(), matrix.m33()};
  if (!std::all_of(std::begin(entries), std::end(entries), [](double value) { return std::isfinite(value); }))
    return false;
  const double zoom = zoomOf(matrix);
  // The clamp is compared with a little slack: a stored zoom at a limit
  // comes back through text.
  return matrix.isInvertible() && zoom >= minZoom * (1 - 1e-9) && zoom <= maxZoom * (1 + 1e-9);
}

QTransform InfiniteCanvasController::buildInitialMatrix(QSizeF viewportSize,
                                                        const std::optional<QTransform>& storedMatrix) {
  if (storedMatrix && isUsableViewMatrix(*storedMatrix)) return *storedMatrix;
  // In an 800 by 600 viewport, scene point (sceneOffset, sceneOffset), which is canvas (0, 0),
  // lands on (400, 300).
  return QTransform::fromTranslate(viewportSize.width() / 2 - sceneOffset, viewportSize.height() / 2 - sceneOffset);
}

// With origin (10, 20) and scale 2, canvas (5, 0) loses the offset, becomes (10, 0) and lands on
// (20, 20). The scale is not held to minZoom and maxZoom.
QTransform InfiniteCanvasController::createCardCanvasInitialMatrix(QPointF origin, double scale) {
  const double s = std::isfinite(scale) && scale > 0 ? scale : 1;
  // translate(origin) · scale(s) · translate(-offset), in QTransform's
  // row-vector order.
  return QTransform::fromTranslate(-sceneOffset, -sceneOffset) * QTransform::fromScale(s, s) *
         QTransform::fromTranslate(origin.x(), origin.y());
}
