/*
 * Keeps the text as a vector of styled grapheme clusters and edits it by erasing and inserting
 * ranges of that vector. The selection is a pair of indexes into it, in either order, and each
 * edit that changes the length sets both anew so that they stay between 0 and the character count.
 * UTF-16 offsets are converted at the edges by offsetOf and _indexAt: after an emoji of two units,
 * index 1 is offset 2.
 */
#include "folira/canvas_text_editor/canvas_editable_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

StyledCharacterList clustersOf(const QString& text, const TextStyle& style) {
  return StyledCharacterRuns::combineToEach({StyledCharacter(text, style)});
}

}  // namespace

// Stored runs are cut into clusters here, so that the methods below can count one entry as one
// character.
CanvasEditableText::CanvasEditableText(const StyledCharacterList& characters, QSizeF size)
    : _characters(StyledCharacterRuns::combineToEach(characters)), _size(size) {}

QString CanvasEditableText::plainText() const {
  QString text;
  for (const StyledCharacter& character : _characters) text += character.char_;
  return text;
}

void CanvasEditableText::selectIndexes(int base, int extent) {
  const int count = int(_characters.size());
  _base = std::clamp(base, 0, count);
  _extent = std::clamp(extent, 0, count);
}

CanvasEditableText::Selection CanvasEditableText::selection() const { return {offsetOf(_base), offsetOf(_extent)}; }

void CanvasEditableText::setSelection(Selection selection) {
  selectIndexes(_indexAt(selection.base), _indexAt(selection.extent));
}

void CanvasEditableText::moveCursorToEnd() { _collapseAt(int(_characters.size())); }

void CanvasEditableText::changeCursor(Arrow arrow) {
  // The two names refer to _base and _extent themselves, so they must be read before anything
  // moves the selection. _collapseAt takes its index by value.
  const auto [start, end] = std::minmax(_base, _extent);
  // With a range, an arrow only collapses it to that side: from 2 to 5, left gives 2 and right
  // gives 5.
  if (start != end) return _collapseAt(arrow == Arrow::left ? start : end);
  _collapseAt(std::clamp(_extent + (arrow == Arrow::left ? -1 : 1), 0, int(_characters.size())));
}

int CanvasEditableText::offsetOf(int index) const {
  int offset = 0;
  for (int each = 0; each < index && each < int(_characters.size()); ++each)
    offset += int(_characters[std::size_t(each)].char_.size());
  return offset;
}

int CanvasEditableText::_indexAt(int offset) const {
  // An offset inside a cluster is snapped first: offset 1 in a two-unit emoji becomes 2, and the
  // loop then answers index 1.
  const int snapped = clampToCharacterBoundary(plainText(), offset);
  int units = 0;
  for (int index = 0; index < int(_characters.size()); ++index) {
    if (units >= snapped) return index;
    units += int(_characters[std::size_t(index)].char_.size());
  }
  return int(_characters.size());
}

QString CanvasEditableText::selectedText() const {
  QString text;
  for (int index = std::min(_base, _extent); index < std::max(_base, _extent); ++index)
    text += _characters[std::size_t(index)].char_;
  return text;
}

// Needs 0 <= from <= to <= the character count; the character at to stays. The caret ends where
// the gap was.
void CanvasEditableText::_removeIndexes(int from, int to) {
  _characters.erase(_characters.begin() + from, _characters.begin() + to);
  _collapseAt(from);
}

void CanvasEditableText::deleteBackward() {
  const auto [start, end] = std::minmax(_base, _extent);
  if (start != end) return _removeIndexes(start, end);
  if (start > 0) _removeIndexes(start - 1, start);
}

// With a caret this is a plain insertion, and with an empty text a plain deletion, which is how
// the controller cuts.
void CanvasEditableText::replaceSelection(const QString& text, const TextStyle& style) {
  const int start = std::min(_base, _extent);
  // start is a copy and stays usable after _removeIndexes has moved the selection.
  _removeIndexes(start, std::max(_base, _extent));
  const StyledCharacterList inserted = clustersOf(text, style);
  _characters.insert(_characters.begin() + start, inserted.begin(), inserted.end());
  _collapseAt(start + int(inserted.size()));
}

// Matches the old and new clusters from both ends and replaces what lies between. From "abcd" to
// "abXd", leading is 2 and trailing is 1, so "c" goes and only "X" takes the given style.
void CanvasEditableText::updateFromEditingValue(const EditingValue& value, const TextStyle& style) {
  if (value.text != plainText()) {
    const StyledCharacterList next = clustersOf(value.text, style);
    const std::size_t shorter = std::min(_characters.size(), next.size());
    std::size_t leading = 0;
    while (leading < shorter && _characters[leading].char_ == next[leading].char_) ++leading;
    std::size_t trailing = 0;
    // Bounded by what leading left over, so that the two never overlap. From "aa" to "a", leading
    // takes the one match, trailing stays 0 and the second "a" is erased.
    while (trailing < shorter - leading &&
           _characters[_characters.size() - 1 - trailing].char_ == next[next.size() - 1 - trailing].char_)
      ++trailing;
    _characters.erase(_characters.begin() + std::ptrdiff_t(leading), _characters.end() - std::ptrdiff_t(trailing));
    _characters.insert(_characters.begin() + std::ptrdiff_t(leading), next.begin() + std::ptrdiff_t(leading),
                       next.end() - std::ptrdiff_t(trailing));
  }
  const int length = int(value.text.size());
  setSelection({std::clamp(value.selection.base, 0, length), std::clamp(value.selection.extent, 0, length)});
}

bool CanvasEditableText::applyStyleToSelection(const TextStyle& style) {
  const auto [start, end] = std::minmax(_base, _extent);
  if (start >= end || start >= int(_characters.size())) return false;
  for (int index = start; index < end; ++index) {
    StyledCharacter& character = _characters[std::size_t(index)];
    character = character.copyWith(style);
  }
  return true;
}

CanvasEditableText::EditingValue CanvasEditableText::createEditingValue() const {
  return {plainText(), selection()};
}

void CanvasEditableText::updateMaxWidth(double width) {
  if (!std::isfinite(width) || width <= 0) return;
  _size.setWidth(width);
}

int CanvasEditableText::clampToCharacterBoundary(const QString& text, int offset) {
  if (offset < 1) return 0;
  if (offset >= text.size()) return int(text.size());
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int start = 0;
  // toNextBoundary gives -1 past the end, which ends the loop.
  for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
    const int length = int(end) - start;
    // Both sides are doubled to compare with the cluster's middle in whole numbers. In a cluster
    // from 4 to 7, offset 5 gives 10 < 11 and goes back to 4, while offset 6 gives 12 and goes on
    // to 7.
    if (2 * offset < 2 * start + length) return start;
    start = int(end);
  }
  return start;
}
