#pragma once

#include <QString>

#include <functional>
#include <vector>

// A page text as the text search reads it: a line end reads as a space
// between the words on either side (or joins a word broken by a hyphen, or
// Chinese and Japanese lines), and each unit keeps the index of its
// character in the page text; a space standing for a line end has none
// (PdfLineJoiner::noSource).
struct PdfSearchableText {
  QString text;
  std::vector<int> sources;

  // The first `length` units of a page text cut into fragments of these
  // lengths, whose line changes it reads.
  static PdfSearchableText of(const QString& fullText, qsizetype length, const std::vector<int>& fragmentLengths);
  // What every searchable text of a page text holds whatever its line
  // changes (which a page text read without its fragments does not tell):
  // its units but line breaks and hyphen marks.
  static QString linelessTextOf(const QString& fullText);
  // Whether a non-empty query may occur in the searchable text of a page
  // text whose lineless text this is, case ignored unit by unit; never
  // false where it does.
  static bool holdsQuery(const QString& lineless, const QString& query);
  // Tells of a whole page text whether its searchable text may hold the
  // query: the pages whose character boxes a search reads.
  static std::function<bool(const QString& fullText)> pageHolding(QString query);
};
