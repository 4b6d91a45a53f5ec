/*
 * Compares the edited characters and the box size with the stored record and reports an edit as
 * soon as one of them differs.
 */
#include "pages/study/state_machine/text_box_edit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double sizeTolerance = 0.01;

bool sameCharacters(const StyledCharacterList& a, const StyledCharacterList& b) {
  // Passing both ends makes lists of different length unequal instead of reading past the shorter
  // one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StyledCharacter& x, const StyledCharacter& y) {
    return x.char_ == y.char_ && x.style == y.style;
  });
}

}  // namespace

bool isTextBoxEdited(const StyledCharacterList& characters, QSizeF size, const TextOrPictureInfo& record) {
  return !sameCharacters(characters, record.eachChars) || std::abs(size.width() - record.width) > sizeTolerance ||
         std::abs(size.height() - record.height) > sizeTolerance;
}
