#include "folira/canvas_text_editor/text_length_limit.h"

#include <QTextBoundaryFinder>

namespace {

// A text has at least one UTF-16 unit per cluster: one with no more units
// than the count is kept whole without looking for its clusters.
bool fitsByUnits(const StyledCharacterList& text, std::size_t count) {
  std::size_t units = 0;
  for (const auto& piece : text) {
    units += std::size_t(piece.char_.size());
    if (units > count) return false;
  }
  return true;
}

}  // namespace

StyledCharacterList TextLengthLimit::leading(const StyledCharacterList& text, std::size_t count) {
  if (fitsByUnits(text, count)) return text;
  StyledCharacterList kept;
  std::size_t left = count;
  for (const auto& piece : text) {
    if (left == 0) break;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece.char_);
    qsizetype end = 0;
    for (; left > 0; --left) {
      const qsizetype next = finder.toNextBoundary();
      if (next <= 0) break;
      end = next;
    }
    if (end > 0) kept.emplace_back(piece.char_.left(end), piece.style);
  }
  return kept;
}
