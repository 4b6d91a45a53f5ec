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

// The end of the first count clusters of the text, or of all of them when
// it has fewer; how many it found goes to found. The clusters are looked for
// in a stretch a little longer than count units, grown only for clusters of
// many units, so that a long text is not walked whole.
qsizetype endOfClusters(const QString& text, std::size_t count, std::size_t& found) {
  for (qsizetype stretch = qsizetype(count) * 2 + 16;; stretch *= 2) {
    const bool whole = stretch >= text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).left(whole ? text.size() : stretch));
    qsizetype end = 0;
    found = 0;
    while (found < count) {
      const qsizetype next = finder.toNextBoundary();
      // The end of a stretch cut from the text is no boundary of the text.
      if (next <= 0 || (!whole && next == stretch)) break;
      end = next;
      ++found;
    }
    if (found == count || whole) return end;
  }
}

}  // namespace

StyledCharacterList TextLengthLimit::leading(const StyledCharacterList& text, std::size_t count) {
  return split(text, count, false).kept;
}

StyledCharacterList TextLengthLimit::beyond(const StyledCharacterList& text, std::size_t count) {
  return split(text, count, true).rest;
}

// The rest is only gathered when asked for: a long text's tail is never
// copied just to be dropped.
TextLengthLimit::Parts TextLengthLimit::split(const StyledCharacterList& text, std::size_t count, bool withRest) {
  if (fitsByUnits(text, count)) return {withRest ? StyledCharacterList() : text, {}};
  Parts parts;
  std::size_t left = count;
  for (const auto& piece : text) {
    if (left == 0) {
      if (!withRest) break;
      parts.rest.push_back(piece);
      continue;
    }
    std::size_t found = 0;
    const qsizetype end = endOfClusters(piece.char_, left, found);
    left -= found;
    if (end > 0) parts.kept.emplace_back(piece.char_.left(end), piece.style);
    if (withRest && end < piece.char_.size()) parts.rest.emplace_back(piece.char_.mid(end), piece.style);
  }
  return parts;
}
