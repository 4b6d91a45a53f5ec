#include "controllers/path_setting.h"

#include "controllers/draw_settings_json.h"
#include "controllers/pen_box_pen.h"

#include <algorithm>

using namespace draw_settings_json;

const PaletteColors PathSetting::defaultPaletteColors = {0xFF000000, 0xFF795548, 0xFFF44336,
                                                         0xFF2196F3, 0xFF4CAF50, 0xFFFF9800};

tk::Json PathSetting::toMap() {
  ensurePaletteContainsCurrentColor();
  tk::Json palette = tk::Json::array();
  for (QRgb entry : paletteColors.value()) palette.push_back(entry);
  return tk::Json{{"color", color.value()},
                  {"strokeWidth", strokeWidth.value()},
                  {"opacity", opacity.value()},
                  {"penPressureFactor", penPressureFactor.value()},
                  {"penSpeedFactor", penSpeedFactor.value()},
                  {"traceCalmness", traceCalmness.value()},
                  {"brushType", static_cast<int>(brushType)},
                  {"paletteColors", palette},
                  {"selectedPaletteIndex", selectedPaletteIndex.value()}};
}

void PathSetting::applyFromMap(const tk::Json& map, EBrushType defaultBrush) {
  const bool pen = defaultBrush == EBrushType::pen;
  color.set(colorOr(map, "color", 0xFF000000));
  strokeWidth.set(realOr(map, "strokeWidth", 5));
  opacity.set(integerOr(map, "opacity", 255));
  traceCalmness.set(std::clamp(realOr(map, "traceCalmness", 0.4), 0.0, 1.0));
  penPressureFactor.set(realOr(map, "penPressureFactor", pen ? 0.6 : 0.7));
  penSpeedFactor.set(pen ? realOr(map, "penSpeedFactor", 0.75) : 0.0);
  const auto brush = indexAt(map, "brushType", brushTypeCount);
  brushType = brush ? static_cast<EBrushType>(*brush) : defaultBrush;
  const auto palette = map.find("paletteColors");
  if (palette != map.end() && palette->is_array()) {
    PaletteColors colors;
    for (const auto& entry : *palette) {
      colors.push_back(entry.is_null() ? 0xFF000000 : static_cast<QRgb>(tk::json::toInteger(entry, "paletteColors")));
    }
    resetPaletteColors(colors);
  } else {
    paletteColors.set(defaultPaletteColors);
  }
  const auto selected = map.find("selectedPaletteIndex");
  selectedPaletteIndex.set(
      _clampedIndex(selected != map.end() && selected->is_number_integer() ? selected->get<qint64>() : 0));
  ensurePaletteContainsCurrentColor();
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

void PathSetting::resetPaletteColors(const PaletteColors& colors) {
  PaletteColors palette = defaultPaletteColors;
  std::copy_n(colors.begin(), std::min(colors.size(), paletteSize), palette.begin());
  paletteColors.set(palette);
  if (selectedPaletteIndex.value() >= static_cast<int>(palette.size())) {
    selectedPaletteIndex.set(static_cast<int>(palette.size()) - 1);
  }
}

void PathSetting::ensurePaletteContainsCurrentColor() {
  _resetEmptyPalette();
  const PaletteColors& palette = paletteColors.value();
  const auto slot = std::find(palette.begin(), palette.end(), color.value());
  if (slot != palette.end()) {
    selectedPaletteIndex.set(static_cast<int>(slot - palette.begin()));
    return;
  }
  const int index = _clampedIndex(selectedPaletteIndex.value());
  PaletteColors updated = palette;
  updated[index] = color.value();
  paletteColors.set(updated);
  selectedPaletteIndex.set(index);
}

void PathSetting::selectPaletteIndex(int index) {
  _resetEmptyPalette();
  const int slot = _clampedIndex(index);
  selectedPaletteIndex.set(slot);
  color.set(paletteColors.value()[slot]);
}

void PathSetting::replacePaletteColor(int index, QRgb newColor) {
  _resetEmptyPalette();
  const int slot = _clampedIndex(index);
  PaletteColors updated = paletteColors.value();
  updated[slot] = newColor;
  paletteColors.set(updated);
  if (slot == selectedPaletteIndex.value()) {
    color.set(newColor);
  } else {
    ensurePaletteContainsCurrentColor();
  }
}

void PathSetting::applyPenBoxPen(const PenBoxPen& pen) {
  color.set(pen.color);
  traceCalmness.set(pen.traceCalmness);
  strokeWidth.set(pen.strokeWidth);
  opacity.set(pen.opacity);
  penPressureFactor.set(pen.penPressureFactor);
  penSpeedFactor.set(pen.penSpeedFactor);
  brushType = pen.brushType;
  ensurePaletteContainsCurrentColor();
}

void PathSetting::_resetEmptyPalette() {
  if (paletteColors.value().empty()) paletteColors.set(defaultPaletteColors);
}

int PathSetting::_clampedIndex(qint64 index) const {
  return static_cast<int>(std::clamp<qint64>(index, 0, static_cast<qint64>(paletteColors.value().size()) - 1));
}
