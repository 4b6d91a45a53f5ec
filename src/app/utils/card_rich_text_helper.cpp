/*
 * Converts card text between plain text, stored JSON, a list of single graphemes and a tree of
 * spans. The grapheme list is the form in the middle: reading splits runs into it, saving and
 * drawing join it into runs again. No state is kept, and each conversion returns a new value.
 */
#include "utils/card_rich_text_helper.h"

#include "utils/canvas_night_mode.h"


namespace {

// One character a grapheme cluster, each in the style.
StyledCharacterList graphemesOf(const QString& text, const TextStyle& style) {
  return StyledCharacterRuns::combineToEach({StyledCharacter(text, style)});
}

// What a run leaves unset comes from the span around it.
TextStyle inheritedStyle(TextStyle own, const TextStyle& outer) {
  // Each field is filled on its own: a run of size 30 with no weight, inside a span of size 24 and
  // weight 700, ends up with 30 and 700.
  if (!own.fontFamily) own.fontFamily = outer.fontFamily;
  if (!own.fontSize) own.fontSize = outer.fontSize;
  if (!own.fontWeight) own.fontWeight = outer.fontWeight;
  if (!own.fontStyle) own.fontStyle = outer.fontStyle;
  if (!own.decoration) own.decoration = outer.decoration;
  if (!own.color) own.color = outer.color;
  if (!own.backgroundColor) own.backgroundColor = outer.backgroundColor;
  return own;
}

// Goes depth first, a span's own text before its children, which is the reading order. The
// resolved style is passed down, so a child inherits from the nearest span that sets a field.
// fromPlainText serves only to split the text; its default style is dropped.
void appendSpan(StyledCharacterList& characters, const CardTextSpan& span, const TextStyle& outer) {
  const TextStyle style = inheritedStyle(span.style, outer);
  for (const StyledCharacter& character : CardRichTextHelper::fromPlainText(span.text))
    characters.push_back(StyledCharacter(character.char_, style));
  for (const CardTextSpan& child : span.children) appendSpan(characters, child, style);
}

}  // namespace

StyledCharacterList CardRichTextHelper::flattenTextSpan(const CardTextSpan& span) {
  StyledCharacterList characters;
  // The root inherits from an empty style, so a field that no span sets stays unset instead of
  // taking its value from defaultStyle.
  appendSpan(characters, span, TextStyle{});
  return characters;
}

TextStyle CardRichTextHelper::defaultStyle() {
  return TextStyle{.fontFamily = QStringLiteral("CangErShuYuanTiW03"),
                   .fontSize = baseFontSize,
                   .fontWeight = 400,
                   .fontStyle = TextStyle::FontStyle::normal,
                   .decoration = TextStyle::noLine,
                   .color = 0xFF000000,
                   .backgroundColor = 0x00000000};
}

QString CardRichTextHelper::serialize(const StyledCharacterList& characters) {
  return StyledCharacterRuns::toJsonText(StyledCharacterRuns::eachToCombine(characters));
}

std::optional<StyledCharacterList> CardRichTextHelper::tryDeserialize(const QString& json) {
  const QString trimmed = json.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  try {
    return StyledCharacterRuns::combineToEach(StyledCharacterRuns::fromJsonText(trimmed));
  } catch (...) {
    // Text that cannot be read is shown from its plain form instead.
    return std::nullopt;
  }
}

StyledCharacterList CardRichTextHelper::fromPlainText(const QString& text) {
  if (text.isEmpty()) return {};
  return graphemesOf(text, defaultStyle());
}

StyledCharacterList CardRichTextHelper::resolveStyledText(const DocCardContent& content) {
  // Only a missing result leads to the plain text; a list that was read is used even when it is
  // empty.
  if (auto styled = tryDeserialize(content.styledTextJson)) return std::move(*styled);
  return fromPlainText(content.pickText);
}

QString CardRichTextHelper::toPlainText(const StyledCharacterList& characters) {
  QString text;
  for (const StyledCharacter& character : characters) text += character.char_;
  return text;
}

CardTextSpan CardRichTextHelper::buildTextSpan(const StyledCharacterList& characters, const TextStyle& base,
                                               bool invertColors, bool invertFallbackColors) {
  // The parent has no text of its own. Its colours are inverted only when both flags are set, so
  // invertFallbackColors alone changes nothing.
  CardTextSpan span{{}, CanvasNightMode::invertTextStyle(base, invertColors && invertFallbackColors), {}};
  for (const StyledCharacter& run : StyledCharacterRuns::eachToCombine(characters))
    span.children.push_back({run.char_, CanvasNightMode::invertTextStyle(run.style, invertColors), {}});
  return span;
}

StyledCharacterList CardRichTextHelper::scaleForDisplay(const StyledCharacterList& characters,
                                                        double displayBaseSize) {
  // A display size of 36 gives a factor of 1.5: size 16 becomes 24 and an unset size 36. The
  // result is for drawing; serializing it would store the scaled sizes as the text's own.
  const double factor = displayBaseSize / baseFontSize;
  StyledCharacterList scaled;
  scaled.reserve(characters.size());
  for (const StyledCharacter& character : characters) {
    TextStyle style = character.style;
    style.fontSize = style.fontSize.value_or(baseFontSize) * factor;
    scaled.emplace_back(character.char_, style);
  }
  return scaled;
}
