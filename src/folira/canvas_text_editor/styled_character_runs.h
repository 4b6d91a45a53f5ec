#pragma once

#include "folira/canvas_text_editor/styled_character.h"

#include <vector>

using StyledCharacterList = std::vector<StyledCharacter>;

// The two forms of a rich text: editors work on one entry per grapheme
// cluster, stored text keeps one entry per run of equal style. Text objects,
// card contents and mind-map free texts all convert through here.
class StyledCharacterRuns {
 public:
  // Adjacent entries of equal style merged into runs; the input is unchanged.
  static StyledCharacterList eachToCombine(const StyledCharacterList& characters);
  // Every entry cut into its extended grapheme clusters, each keeping the
  // entry's style; entries with empty text give nothing.
  static StyledCharacterList combineToEach(const StyledCharacterList& characters);

  // The JSON text of the entries' map forms, as given (no merging).
  static QString toJsonText(const StyledCharacterList& characters);
  // The entries of a JSON array of character maps, as stored. Raises for
  // text that is not JSON, JSON other than an array of objects, or a map
  // StyledCharacter::fromMap refuses.
  static StyledCharacterList fromJson(const tk::Json& list);
  static StyledCharacterList fromJsonText(const QString& text);
};
