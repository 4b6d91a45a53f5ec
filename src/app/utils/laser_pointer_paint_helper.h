#pragma once

#include "utils/laser_pointer_mode.h"

#include <QColor>
#include <QPointF>

#include <vector>

class QPainter;

// One laser trail as the tool recorded it.
struct LaserPointerTrace {
  std::vector<QPointF> points;
  QColor color;
  // In logical pixels.
  double strokeWidth = 0.75;
  LaserPointerMode mode = LaserPointerMode::line;
};

// Paints glowing laser trails and spots: three blurred glow layers, a core in
// the trace colour and a white centre.
class LaserPointerPaintHelper {
 public:
  static void paintTraces(QPainter& canvas, const std::vector<LaserPointerTrace>& traces, double opacity);
  // The fade after the pen lifts: full for the first tenth of the lifetime,
  // then linearly down to 0.2, and gone at the end.
  static double opacityForElapsed(int lifetimeMs, int elapsedMs);
};
