/*
 * Keeps a palette, its selected slot and the current colour in step. Selecting a slot takes the
 * colour from the palette, while ensureContainsCurrentColor goes the other way and makes palette
 * and selection follow the colour.
 */
#include "controllers/tool_palette.h"

#include <algorithm>

ToolPalette::ToolPalette(tk::Rx<QRgb>& color, tk::Rx<PaletteColors>& colors, tk::Rx<int>& selected,
                         const PaletteColors& defaults)
    : _color(color), _colors(colors), _selected(selected), _defaults(defaults) {}

// The result has the length of the defaults: with five defaults, two given colours replace the
// first two, and a sixth given one is dropped.
void ToolPalette::reset(const PaletteColors& colors) {
  PaletteColors palette = _defaults;
  std::copy_n(colors.begin(), std::min(colors.size(), palette.size()), palette.begin());
  _colors.set(palette);
  if (_selected.value() >= static_cast<int>(palette.size())) _selected.set(static_cast<int>(palette.size()) - 1);
}

void ToolPalette::ensureContainsCurrentColor() {
  _resetEmpty();
  const PaletteColors& palette = _colors.value();
  const auto slot = std::find(palette.begin(), palette.end(), _color.value());
  if (slot != palette.end()) {
    _selected.set(static_cast<int>(slot - palette.begin()));
    return;
  }
  // The colour is nowhere in the palette, so it overwrites the selected slot.
  const int index = _clampedIndex(_selected.value());
  PaletteColors updated = palette;
  updated[index] = _color.value();
  _colors.set(updated);
  _selected.set(index);
}

void ToolPalette::select(int index) {
  _resetEmpty();
  const int slot = _clampedIndex(index);
  _selected.set(slot);
  _color.set(_colors.value()[slot]);
}

void ToolPalette::replace(int index, QRgb color) {
  _resetEmpty();
  const int slot = _clampedIndex(index);
  PaletteColors updated = _colors.value();
  updated[slot] = color;
  _colors.set(updated);
  if (slot == _selected.value()) {
    _color.set(color);
  } else {
    // The first match wins: if slot 3 is selected and slot 1 is given the same colour, the
    // selection moves to 1.
    ensureContainsCurrentColor();
  }
}

void ToolPalette::applyFromMap(const tk::Json& map, QRgb nullEntry, int defaultSelected) {
  const auto palette = map.find("paletteColors");
  if (palette != map.end() && palette->is_array()) {
    PaletteColors colors;
    for (const auto& entry : *palette)
      colors.push_back(entry.is_null() ? nullEntry : static_cast<QRgb>(tk::json::toInteger(entry, "paletteColors")));
    reset(colors);
  } else {
    _colors.set(_defaults);
  }
  const auto selected = map.find("selectedPaletteIndex");
  // Clamped as 64 bits before narrowing, and against the palette set above, so the palette has to
  // come first.
  _selected.set(_clampedIndex(selected != map.end() && selected->is_number_integer() ? selected->get<qint64>()
                                                                                     : defaultSelected));
  // The current colour outranks the stored index, which only decides the slot to overwrite when
  // the palette lacks that colour.
  ensureContainsCurrentColor();
}

tk::Json ToolPalette::colorsJson() const {
  tk::Json colors = tk::Json::array();
  for (QRgb entry : _colors.value()) colors.push_back(entry);
  return colors;
}

void ToolPalette::_resetEmpty() {
  if (_colors.value().empty()) _colors.set(_defaults);
}

// Needs a filled palette: with an empty one the upper bound would be -1, below the lower, which
// std::clamp does not allow.
int ToolPalette::_clampedIndex(qint64 index) const {
  return static_cast<int>(std::clamp<qint64>(index, 0, static_cast<qint64>(_colors.value().size()) - 1));
}
