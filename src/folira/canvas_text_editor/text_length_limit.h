#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"

#include <cstddef>

// How much one rich text holds. Its layout, its painting and every edit of
// it cost in proportion to its length, so no text is laid out beyond the
// limit: typing and pasting stop there, and a longer stored text is read
// only up to it.
class TextLengthLimit {
 public:
  // Counted in grapheme clusters, the characters of the editors.
  static constexpr std::size_t maxCharacters = 10000;

  // The first count characters of the text, in the form it came in: runs
  // stay runs, the last one kept cut at a cluster boundary. Costs in
  // proportion to what it keeps, not to the whole text.
  static StyledCharacterList leading(const StyledCharacterList& text, std::size_t count = maxCharacters);
  // What leading leaves out of the text, in the same form.
  static StyledCharacterList beyond(const StyledCharacterList& text, std::size_t count = maxCharacters);

 private:
  struct Parts {
    StyledCharacterList kept;
    StyledCharacterList rest;
  };
  static Parts split(const StyledCharacterList& text, std::size_t count, bool withRest);
};
