#pragma once

#include <QPointF>

#include <functional>
#include <optional>

// The screen-to-canvas mapping as it was when a stroke started, so that the
// stroke keeps its shape while the view pans or zooms under the pen.
class FrozenStrokeCoordinateMapper {
 public:
  using GlobalToCanvas = std::function<std::optional<QPointF>(QPointF global)>;

  // None while the mapping has no answer (before layout) or is not finite.
  static std::optional<FrozenStrokeCoordinateMapper> capture(const GlobalToCanvas& map, QPointF globalStart);

  QPointF mapGlobalToCanvas(QPointF global) const;

  const QPointF originGlobal;
  const QPointF originCanvas;
  const QPointF unitX;
  const QPointF unitY;

 private:
  FrozenStrokeCoordinateMapper(QPointF originGlobal, QPointF originCanvas, QPointF unitX, QPointF unitY)
      : originGlobal(originGlobal), originCanvas(originCanvas), unitX(unitX), unitY(unitY) {}
};
