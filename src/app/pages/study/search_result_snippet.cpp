/*
 * Finds the window of text to show around a match by scanning outwards from it to a sentence end
 * or the context limit.
 */
#include "pages/study/search_result_snippet.h"

#include <algorithm>

bool SearchResultSnippet::_isSentenceTerminator(QChar unit) {
  switch (unit.unicode()) {
    case 0x002E: case 0x003F: case 0x0021: case 0x3002: case 0xFF0E: case 0xFF1F: case 0xFF01: case 0xFF1A:
    case 0xFF1B: case 0x2026: case 0x22EF: case 0xFE19: case 0x000A: case 0x000D: case 0x2028: case 0x2029:
      return true;
    default:
      return false;
  }
}

// Out-of-range positions are clamped first. For a match at [60, 64) in 200 characters with a full
// stop at 40 only, the window starts at 41, past the stop, and ends at 114. A terminator on the
// right is left out too.
SearchResultSnippet SearchResultSnippet::around(const QString& text, int start, int end) {
  const int length = static_cast<int>(text.size());
  start = std::clamp(start, 0, length);
  end = std::clamp(end, start, length);
  int from = std::max(start - context, 0);
  for (int i = start - 1; i >= from; --i) {
    if (_isSentenceTerminator(text[i])) {
      from = i + 1;
      break;
    }
  }
  int to = std::min(end + context, length);
  for (int i = end; i < to; ++i) {
    if (_isSentenceTerminator(text[i])) {
      to = i;
      break;
    }
  }
  return {from, to};
}
