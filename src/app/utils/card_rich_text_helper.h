#pragma once

#include "database/models/doc_card_content.h"
#include "folira/canvas_text_editor/styled_character_runs.h"

#include <QString>

#include <optional>
#include <vector>

// A piece of card text to draw: its own text and style, then its children.
struct CardTextSpan {
  QString text;
  TextStyle style;
  std::vector<CardTextSpan> children;
};

// The rich text of typed card contents: one styled character per grapheme
// while edited or drawn, runs of equal style in the stored JSON
// (styledTextJson), all characters joined in the plain text (pickText).
class CardRichTextHelper {
 public:
  static constexpr double baseFontSize = 24;

  // Black on transparent in the card font, size 24, upright and plain.
  static TextStyle defaultStyle();
  static QString serialize(const StyledCharacterList& characters);
  // None for blank text and for anything that is not a JSON array of
  // character objects; never raises.
  static std::optional<StyledCharacterList> tryDeserialize(const QString& json);
  static StyledCharacterList fromPlainText(const QString& text);
  // The stored styled text, or the plain text in the default style when
  // there is none that can be read.
  static StyledCharacterList resolveStyledText(const DocCardContent& content);
  static QString toPlainText(const StyledCharacterList& characters);
  // One child a run, under a parent of the base style. With invertColors the
  // set colours of the runs are inverted, and with invertFallbackColors too
  // those of the base style.
  static CardTextSpan buildTextSpan(const StyledCharacterList& characters, const TextStyle& base,
                                    bool invertColors = false, bool invertFallbackColors = true);
  // One character a grapheme, each in the style its runs inherit.
  static StyledCharacterList flattenTextSpan(const CardTextSpan& span);
  // Font sizes (unset ones counting as 24) scaled from 24 to the display size.
  static StyledCharacterList scaleForDisplay(const StyledCharacterList& characters, double displayBaseSize);
};
