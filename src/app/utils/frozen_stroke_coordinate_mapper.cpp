/*
 * Samples a screen-to-canvas mapping at three points and then replays it as a fixed affine map.
 * Both unit vectors are kept whole, so rotation and uneven scaling survive too.
 */
#include "utils/frozen_stroke_coordinate_mapper.h"

#include <cmath>

namespace {

bool isFinite(QPointF point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }

}  // namespace

std::optional<FrozenStrokeCoordinateMapper> FrozenStrokeCoordinateMapper::capture(const GlobalToCanvas& map,
                                                                                   QPointF globalStart) {
  const auto origin = map(globalStart);
  const auto right = map(globalStart + QPointF(1, 0));
  const auto down = map(globalStart + QPointF(0, 1));
  if (!origin || !right || !down) return std::nullopt;
  const QPointF unitX = *right - *origin;
  const QPointF unitY = *down - *origin;
  if (!isFinite(*origin) || !isFinite(unitX) || !isFinite(unitY)) return std::nullopt;
  return FrozenStrokeCoordinateMapper(globalStart, *origin, unitX, unitY);
}

QPointF FrozenStrokeCoordinateMapper::mapGlobalToCanvas(QPointF global) const {
  // With unitX (0.5, 0) and unitY (0, 0.5), a pointer 10 pixels right of the start lands 5 canvas
  // units right of originCanvas.
  const QPointF d = global - originGlobal;
  return originCanvas + unitX * d.x() + unitY * d.y();
}
