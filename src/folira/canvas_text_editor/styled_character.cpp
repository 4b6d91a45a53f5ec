/*
 * Turns one styled piece of text into its stored map and back. Weight and font style are stored as
 * list indexes, the decoration as a name and colours as integers, with null for what is unset. The
 * way back is not exact for each value: weights fall to whole hundreds, and combined decoration
 * lines become unset. An index outside its list raises, while an unknown decoration name does not.
 */
#include "folira/canvas_text_editor/styled_character.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace {

constexpr int kWeightCount = 9;
const QString kLegacyFamily = QStringLiteral("Times New Roman");
const QString kDefaultFamily = QStringLiteral("CangErShuYuanTiW03");

struct DecorationName {
  unsigned lines;
  const char* name;
};
// Used in both directions; an entry matches only when its value equals the whole decoration, not
// one of several lines.
constexpr std::array<DecorationName, 4> kDecorationNames = {{{TextStyle::noLine, "none"},
                                                             {TextStyle::underline, "underline"},
                                                             {TextStyle::overline, "overline"},
                                                             {TextStyle::lineThrough, "lineThrough"}}};

tk::Json decorationToMap(const std::optional<unsigned>& decoration) {
  if (!decoration) return nullptr;
  for (const auto& entry : kDecorationNames) {
    if (entry.lines == *decoration) return entry.name;
  }
  return nullptr;  // several lines at once have no stored name
}

std::optional<unsigned> decorationFromMap(const tk::Json& value) {
  if (value.is_null()) return std::nullopt;
  const QString name = tk::json::toText(value, "decoration");
  for (const auto& entry : kDecorationNames) {
    if (name == QLatin1String(entry.name)) return entry.lines;
  }
  // An unknown name reads as unset, so the rest of the character can still be loaded.
  return std::nullopt;
}

const tk::Json& member(const tk::Json& map, const char* key) {
  // Static, because the function returns a reference that has to outlive the call when the key is
  // missing.
  static const tk::Json null;
  const auto it = map.find(key);
  return it == map.end() ? null : *it;
}

std::optional<qint64> indexWithin(const tk::Json& map, const char* key, qint64 count) {
  const auto index = tk::json::optionalIntegerAt(map, key);
  // With a count of 9, the indexes 0 to 8 pass and 9 raises; an unset index is passed on as unset.
  if (index && (*index < 0 || *index >= count)) {
    throw std::invalid_argument(std::string(key) + " index out of range: " + std::to_string(*index));
  }
  return index;
}

std::optional<quint32> colourAt(const tk::Json& map, const char* key) {
  const auto value = tk::json::optionalIntegerAt(map, key);
  if (!value) return std::nullopt;
  // Keeps the low 32 bits, so a colour stored as the signed number -16777216 comes back as
  // 0xFF000000.
  return static_cast<quint32>(*value);
}

tk::Json colourToMap(const std::optional<quint32>& colour) { return colour ? tk::Json(*colour) : tk::Json(); }

}  // namespace

tk::Json StyledCharacter::toMap() const {
  tk::Json map;
  map["fontFamily"] = style.fontFamily ? tk::toJson(*style.fontFamily) : tk::Json();
  map["fontSize"] = style.fontSize ? tk::Json(*style.fontSize) : tk::Json();
  map["char"] = char_.toStdString();
  // Weights 100 to 900 become indexes 0 to 8: 400 gives 4 - 1 = 3, and so does 450. The clamp
  // holds 50 at index 0 and 1000 at index 8.
  map["fontWeight"] =
      style.fontWeight ? tk::Json(std::clamp(*style.fontWeight / 100, 1, kWeightCount) - 1) : tk::Json();
  map["fontStyle"] = style.fontStyle ? tk::Json(static_cast<int>(*style.fontStyle)) : tk::Json();
  map["decoration"] = decorationToMap(style.decoration);
  map["color"] = colourToMap(style.color);
  map["backgroundColor"] = colourToMap(style.backgroundColor);
  return map;
}

StyledCharacter StyledCharacter::fromMap(const tk::Json& map) {
  TextStyle style;
  style.fontFamily = tk::json::optionalTextAt(map, "fontFamily");
  // Text stored with the first family takes the second on reading, and toMap then writes the
  // second.
  if (style.fontFamily == kLegacyFamily) style.fontFamily = kDefaultFamily;
  if (!member(map, "fontSize").is_null()) style.fontSize = tk::json::realAt(map, "fontSize");
  // Undoes the index that toMap wrote: 3 gives 400.
  if (const auto weight = indexWithin(map, "fontWeight", kWeightCount))
    style.fontWeight = static_cast<int>(*weight + 1) * 100;
  if (const auto fontStyle = indexWithin(map, "fontStyle", 2))
    style.fontStyle = static_cast<TextStyle::FontStyle>(*fontStyle);
  style.decoration = decorationFromMap(member(map, "decoration"));
  style.color = colourAt(map, "color");
  style.backgroundColor = colourAt(map, "backgroundColor");
  return StyledCharacter(tk::json::textAt(map, "char"), std::move(style));
}

// Replaces the style as a whole and merges nothing: a property unset in newStyle is unset in the
// copy, even if this character had it.
StyledCharacter StyledCharacter::copyWith(std::optional<TextStyle> newStyle) const {
  return StyledCharacter(char_, newStyle ? std::move(*newStyle) : style);
}
