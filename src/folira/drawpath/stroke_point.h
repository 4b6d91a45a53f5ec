#pragma once

// One sample of a stroke in the stroke's own units (millimetres on free
// canvases, PDF points on pages), relative to the stroke's offset.
struct StrokePoint {
  double x = 0.0;
  double y = 0.0;
  double pressure = 0.0;

  friend bool operator==(const StrokePoint&, const StrokePoint&) = default;
};
