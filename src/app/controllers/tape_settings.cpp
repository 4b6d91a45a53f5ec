/*
 * Keeps the tape tool's observable settings in step with each other and converts them to and from
 * stored JSON. Category and pattern are the source of the look: code that changes either of them
 * ends in _deriveStyle, which writes currentTapeStyle. Widths pass through clampTapeWidth on
 * loading and on setting. Palette work goes to _palette, which is built on the same colour,
 * palette and index observables that toMap reads.
 */
#include "controllers/tape_settings.h"

#include "controllers/draw_settings_json.h"
#include "utils/drawing_unit_converter.h"

using namespace draw_settings_json;

namespace {
// These counts bound the stored numbers before they are cast to enums, so each must follow its
// enum when a value is added.
constexpr int textureStyleCount = 5;
constexpr int categoryCount = 3;
constexpr int drawModeCount = 2;
// An inch is 25.4 mm or 72 points, so a point is about 0.353 mm.
constexpr double millimetresPerPoint = 25.4 / 72;
}  // namespace

const PaletteColors TapeSettings::defaultPaletteColors = {0xFFE5C9F5, 0xFFF1D7B8, 0xFFFFD97A,
                                                          0xFFFFC7D0, 0xFFDDF5B8, 0xFFBFD7F5};

TapeStyleCategory TapeSettings::categoryOf(ETextureStyle style) {
  switch (style) {
    case ETextureStyle::solid:
      return TapeStyleCategory::solid;
    case ETextureStyle::striped:
      return TapeStyleCategory::striped;
    default:
      return TapeStyleCategory::pattern;
  }
}

bool TapeSettings::isPattern(ETextureStyle style) { return categoryOf(style) == TapeStyleCategory::pattern; }

void TapeSettings::applyDefaults() {
  currentTapeWidth.set(defaultWidth);
  currentStyleCategory.set(TapeStyleCategory::pattern);
  currentPatternStyle.set(ETextureStyle::type1);
  paletteColors.set(defaultPaletteColors);
  selectedPaletteIndex.set(0);
  currentTapeColor.set(defaultPaletteColors.front());
  currentDrawMode.set(TapeDrawMode::line);
  _deriveStyle();
}

bool TapeSettings::applyFromMap(const tk::Json& map) {
  const qint64 unitVersion = integerOr(map, "unitVersion", 0);
  const double width = realOr(map, "tapeWidth", defaultWidth);
  // Without a positive unitVersion the width is in points: a stored 20 becomes 20 * 25.4 / 72,
  // about 7.06 mm, before clamping.
  currentTapeWidth.set(DrawingUnitConverter::clampTapeWidth(unitVersion > 0 ? width : width * millimetresPerPoint));
  const auto storedStyle = indexAt(map, "tapeStyle", textureStyleCount);
  const ETextureStyle style = storedStyle ? static_cast<ETextureStyle>(*storedStyle) : ETextureStyle::type1;
  const auto category = indexAt(map, "styleCategory", categoryCount);
  // A document without a usable category takes it from its look: a striped tapeStyle gives the
  // striped category.
  currentStyleCategory.set(category ? static_cast<TapeStyleCategory>(*category) : categoryOf(style));
  const auto pattern = indexAt(map, "patternStyle", textureStyleCount);
  const ETextureStyle fallbackPattern = isPattern(style) ? style : ETextureStyle::type1;
  // A solid or striped look stored here is refused, as _deriveStyle would otherwise show it under
  // the pattern category.
  currentPatternStyle.set(pattern && isPattern(static_cast<ETextureStyle>(*pattern))
                              ? static_cast<ETextureStyle>(*pattern)
                              : fallbackPattern);
  currentTapeColor.set(colorOr(map, "tapeColor", defaultColor));
  _palette.applyFromMap(map, defaultColor, 0);
  // Needs category and pattern set first. The stored tapeStyle is not applied itself: solid stored
  // beside the striped category loads as striped.
  _deriveStyle();
  const auto mode = indexAt(map, "drawMode", drawModeCount);
  currentDrawMode.set(mode ? static_cast<TapeDrawMode>(*mode) : TapeDrawMode::line);
  return unitVersion < 1;
}

tk::Json TapeSettings::toMap() const {
  // Marks the width as millimetres, so that the next load does not scale it again.
  return tk::Json{{"unitVersion", 1},
                  {"drawMode", static_cast<int>(currentDrawMode.value())},
                  {"tapeStyle", static_cast<int>(currentTapeStyle.value())},
                  {"tapeWidth", currentTapeWidth.value()},
                  {"styleCategory", static_cast<int>(currentStyleCategory.value())},
                  {"patternStyle", static_cast<int>(currentPatternStyle.value())},
                  {"tapeColor", currentTapeColor.value()},
                  {"paletteColors", _palette.colorsJson()},
                  {"selectedPaletteIndex", selectedPaletteIndex.value()}};
}

bool TapeSettings::setStyleCategory(TapeStyleCategory category) {
  if (!currentStyleCategory.set(category)) return false;
  _deriveStyle();
  return true;
}

bool TapeSettings::setPatternStyle(ETextureStyle style) {
  if (!isPattern(style)) return false;
  // Both values are set before the look is derived, so it comes from the new pair.
  currentStyleCategory.set(TapeStyleCategory::pattern);
  currentPatternStyle.set(style);
  _deriveStyle();
  return true;
}

bool TapeSettings::setDrawMode(TapeDrawMode mode) { return currentDrawMode.set(mode); }

bool TapeSettings::setTapeWidth(double millimetres) {
  // Clamping comes before the comparison, so a request beyond the limit reports no change once the
  // limit is reached.
  return currentTapeWidth.set(DrawingUnitConverter::clampTapeWidth(millimetres));
}

void TapeSettings::selectPaletteSlot(int index) { _palette.select(index); }

void TapeSettings::replacePaletteSlotColor(int index, QRgb color) { _palette.replace(index, color); }

void TapeSettings::_deriveStyle() {
  switch (currentStyleCategory.value()) {
    case TapeStyleCategory::solid:
      currentTapeStyle.set(ETextureStyle::solid);
      break;
    case TapeStyleCategory::striped:
      currentTapeStyle.set(ETextureStyle::striped);
      break;
    case TapeStyleCategory::pattern:
      currentTapeStyle.set(currentPatternStyle.value());
      break;
  }
}
