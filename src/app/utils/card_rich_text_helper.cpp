#include "utils/card_rich_text_helper.h"

#include "utils/canvas_night_mode.h"


namespace {

// One character a grapheme cluster, each in the style.
StyledCharacterList graphemesOf(const QString& text, const TextStyle& style) {
  return StyledCharacterRuns::combineToEach({StyledCharacter(text, style)});
}

}  // namespace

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
  CardTextSpan span{{}, CanvasNightMode::invertTextStyle(base, invertColors && invertFallbackColors), {}};
  for (const StyledCharacter& run : StyledCharacterRuns::eachToCombine(characters))
    span.children.push_back({run.char_, CanvasNightMode::invertTextStyle(run.style, invertColors), {}});
  return span;
}

StyledCharacterList CardRichTextHelper::scaleForDisplay(const StyledCharacterList& characters,
                                                        double displayBaseSize) {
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
