/*
 * Fills the observable fields of one pen from a stored JSON map, from fixed defaults or from a pen
 * of the pen box, and writes them back out as a map. Palette work goes to _palette, which is bound
 * to color, paletteColors and selectedPaletteIndex, so both sides work on the same three values.
 */
#include "controllers/path_setting.h"

#include "controllers/draw_settings_json.h"
#include "controllers/pen_box_pen.h"

#include <algorithm>

using namespace draw_settings_json;

const PaletteColors PathSetting::defaultPaletteColors = {0xFF000000, 0xFF795548, 0xFFF44336,
                                                         0xFF2196F3, 0xFF4CAF50, 0xFFFF9800};

// Not a plain read: the palette is made to hold the current colour first, so the colours and the
// index written below already agree with color.
tk::Json PathSetting::toMap() {
  ensurePaletteContainsCurrentColor();
  return tk::Json{{"color", color.value()},
                  {"strokeWidth", strokeWidth.value()},
                  {"opacity", opacity.value()},
                  {"penPressureFactor", penPressureFactor.value()},
                  {"penSpeedFactor", penSpeedFactor.value()},
                  {"traceCalmness", traceCalmness.value()},
                  {"brushType", static_cast<int>(brushType)},
                  {"paletteColors", _palette.colorsJson()},
                  {"selectedPaletteIndex", selectedPaletteIndex.value()}};
}

void PathSetting::applyFromMap(const tk::Json& map, EBrushType defaultBrush) {
  const bool pen = defaultBrush == EBrushType::pen;
  color.set(colorOr(map, "color", 0xFF000000));
  strokeWidth.set(realOr(map, "strokeWidth", 5));
  opacity.set(integerOr(map, "opacity", 255));
  // Keeps the value within 0 to 1: a stored 1.7 becomes 1.0.
  traceCalmness.set(std::clamp(realOr(map, "traceCalmness", 0.4), 0.0, 1.0));
  penPressureFactor.set(realOr(map, "penPressureFactor", pen ? 0.6 : 0.7));
  // The test looks at defaultBrush, not at the stored brushType; for any other default brush a
  // stored speed factor is ignored and 0.0 is set.
  penSpeedFactor.set(pen ? realOr(map, "penSpeedFactor", 0.75) : 0.0);
  const auto brush = indexAt(map, "brushType", brushTypeCount);
  brushType = brush ? static_cast<EBrushType>(*brush) : defaultBrush;
  _palette.applyFromMap(map, 0xFF000000, 0);
}

void PathSetting::applyDefaults(EBrushType brush, qint64 newOpacity, double pressureFactor, double speedFactor,
                                double width) {
  color.set(0xFF000000);
  traceCalmness.set(std::clamp(0.4, 0.0, 1.0));
  strokeWidth.set(width);
  opacity.set(newOpacity);
  penPressureFactor.set(pressureFactor);
  penSpeedFactor.set(speedFactor);
  brushType = brush;
  paletteColors.set(defaultPaletteColors);
  ensurePaletteContainsCurrentColor();
}

void PathSetting::resetPaletteColors(const PaletteColors& colors) { _palette.reset(colors); }

void PathSetting::ensurePaletteContainsCurrentColor() { _palette.ensureContainsCurrentColor(); }

void PathSetting::selectPaletteIndex(int index) { _palette.select(index); }

void PathSetting::replacePaletteColor(int index, QRgb newColor) { _palette.replace(index, newColor); }

void PathSetting::applyPenBoxPen(const PenBoxPen& pen) {
  color.set(pen.color);
  traceCalmness.set(pen.traceCalmness);
  strokeWidth.set(pen.strokeWidth);
  opacity.set(pen.opacity);
  penPressureFactor.set(pen.penPressureFactor);
  penSpeedFactor.set(pen.penSpeedFactor);
  brushType = pen.brushType;
  // Has to follow color.set above, because the palette is checked against the colour that is
  // current at this moment.
  ensurePaletteContainsCurrentColor();
}
