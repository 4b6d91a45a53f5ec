#pragma once

#include "folira/canvas_text_editor/text_style.h"
#include "toolkit/json/json.h"

#include <QString>

#include <optional>

// One piece of rich text: in editors a single grapheme cluster, in stored
// text a run of clusters that share the style.
class StyledCharacter {
 public:
  StyledCharacter(QString text, TextStyle style) : char_(std::move(text)), style(std::move(style)) {}

  // The eight keys of the stored form, in order; unset properties are null.
  tk::Json toMap() const;
  // Raises tk::JsonError or std::invalid_argument for a value of the wrong
  // kind or an index outside its list.
  static StyledCharacter fromMap(const tk::Json& map);
  StyledCharacter copyWith(std::optional<TextStyle> newStyle = std::nullopt) const;
  bool operator==(const StyledCharacter&) const = default;

  QString char_;
  TextStyle style;
};
