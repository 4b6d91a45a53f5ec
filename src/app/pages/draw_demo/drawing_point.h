#pragma once

#include "toolkit/json/json.h"

#include <QPointF>

namespace draw_demo {

// One input sample of the drawing board: where it was, in the canvas's
// logical pixels, and the pressure after the pressure curve.
struct DrawingPoint {
  QPointF offset;
  double pressure = 0;

  DrawingPoint copyWith() const { return *this; }
  DrawingPoint operator+(QPointF delta) const { return {offset + delta, pressure}; }
  tk::Json toJson() const;
};

}  // namespace draw_demo
