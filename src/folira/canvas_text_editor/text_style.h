#pragma once

#include <QString>

#include <optional>

// The style of a piece of rich text. Every property may be unset; two styles
// are equal when every property is (unset equals only unset).
struct TextStyle {
  enum class FontStyle { normal, italic };
  // Lines drawn with the glyphs, combinable; 0 draws none.
  enum Decoration : unsigned { noLine = 0, underline = 1, overline = 2, lineThrough = 4 };

  std::optional<QString> fontFamily;
  std::optional<double> fontSize;
  // One of 100, 200, …, 900.
  std::optional<int> fontWeight;
  std::optional<FontStyle> fontStyle;
  std::optional<unsigned> decoration;
  std::optional<quint32> color;
  std::optional<quint32> backgroundColor;

  bool operator==(const TextStyle& other) const = default;
};
