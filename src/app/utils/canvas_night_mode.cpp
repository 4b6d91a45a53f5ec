#include "utils/canvas_night_mode.h"

QColor CanvasNightMode::invertCanvasColor(const QColor& color, bool invert) {
  if (!invert) return color;
  const QColor hsl = color.toHsl();
  QColor inverted = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), 1.0f - hsl.lightnessF(), hsl.alphaF());
  return inverted.toRgb();
}
