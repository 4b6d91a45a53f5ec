#pragma once

#include "toolkit/json/json.h"
#include "toolkit/rx/rx.h"

#include <QRgb>

#include <vector>

using PaletteColors = std::vector<QRgb>;

// The palette rules every tool's settings share, over the tool's own
// observable colour, slots and selected slot: the palette keeps its size,
// a missing slot takes the default colour of its position, and the current
// colour always sits in the selected slot.
class ToolPalette {
 public:
  ToolPalette(tk::Rx<QRgb>& color, tk::Rx<PaletteColors>& colors, tk::Rx<int>& selected,
              const PaletteColors& defaults);

  // The first slots of the given colours, the defaults after them.
  void reset(const PaletteColors& colors);
  void ensureContainsCurrentColor();
  // The current colour becomes the slot's.
  void select(int index);
  void replace(int index, QRgb color);
  // Reads "paletteColors" (a null entry reads as nullEntry; not a list: the
  // defaults) and "selectedPaletteIndex" (not an int: defaultSelected), then
  // puts the current colour into the palette. An entry that is not an int
  // raises tk::JsonError.
  void applyFromMap(const tk::Json& map, QRgb nullEntry, int defaultSelected);
  tk::Json colorsJson() const;

 private:
  void _resetEmpty();
  int _clampedIndex(qint64 index) const;

  tk::Rx<QRgb>& _color;
  tk::Rx<PaletteColors>& _colors;
  tk::Rx<int>& _selected;
  const PaletteColors& _defaults;
};
