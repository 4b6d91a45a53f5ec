#pragma once

#include <QString>

// The part of a hit's text shown in its tile: the match with up to 50
// characters on each side, cut at the nearest sentence end.
struct SearchResultSnippet {
  static constexpr int context = 50;

  int from = 0;
  int to = 0;

  static bool _isSentenceTerminator(QChar unit);
  // [from, to) around [start, end) of text.
  static SearchResultSnippet around(const QString& text, int start, int end);
};
