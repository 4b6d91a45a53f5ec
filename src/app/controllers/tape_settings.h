#pragma once

#include "controllers/tool_palette.h"
#include "database/models/e_texture_style.h"
#include "toolkit/json/json.h"
#include "toolkit/rx/rx.h"

#include <QRgb>

// How the tape tool draws: a strip of the current width along the drag, or
// the rectangle spanned by it.
enum class TapeDrawMode { line, rect };
// The look group chosen in the panel; pattern uses the chosen pattern look.
enum class TapeStyleCategory { solid, striped, pattern };

// The tape tool's settings as observable values, and their stored form,
// the "tapeSettings" document. The look always follows the category (and
// the pattern for the pattern category); the current colour always sits in
// the selected palette slot.
class TapeSettings {
 public:
  static constexpr QRgb defaultColor = 0xFFE5C9F5;
  static const PaletteColors defaultPaletteColors;
  static constexpr double defaultWidth = 5;

  static TapeStyleCategory categoryOf(ETextureStyle style);
  static bool isPattern(ETextureStyle style);

  void applyDefaults();
  // True when the document was of the older unit (points) and is to be
  // written again. Raises tk::JsonError for a value of the wrong type.
  bool applyFromMap(const tk::Json& map);
  tk::Json toMap() const;

  // Each tells whether the stored document needs writing.
  bool setStyleCategory(TapeStyleCategory category);
  // Pattern looks only; the category becomes pattern.
  bool setPatternStyle(ETextureStyle style);
  bool setDrawMode(TapeDrawMode mode);
  // Clamped to the tape width steps; tells whether the value changed.
  bool setTapeWidth(double millimetres);
  void selectPaletteSlot(int index);
  void replacePaletteSlotColor(int index, QRgb color);
  // The first slots of the given colours, the defaults after them.
  void resetPaletteColors(const PaletteColors& colors) { _palette.reset(colors); }
  void ensurePaletteContainsCurrentColor() { _palette.ensureContainsCurrentColor(); }
  // The look of the category (the pattern's for the pattern category).
  void syncCurrentStyleFromCategory() { _deriveStyle(); }

  tk::Rx<double> currentTapeWidth{defaultWidth};
  tk::Rx<ETextureStyle> currentTapeStyle{ETextureStyle::type1};
  tk::Rx<TapeStyleCategory> currentStyleCategory{TapeStyleCategory::pattern};
  tk::Rx<QRgb> currentTapeColor{defaultColor};
  tk::Rx<PaletteColors> paletteColors{defaultPaletteColors};
  tk::Rx<int> selectedPaletteIndex{0};
  tk::Rx<ETextureStyle> currentPatternStyle{ETextureStyle::type1};
  tk::Rx<TapeDrawMode> currentDrawMode{TapeDrawMode::line};

 private:
  void _deriveStyle();

  ToolPalette _palette{currentTapeColor, paletteColors, selectedPaletteIndex, defaultPaletteColors};
};
