#pragma once

#include <QString>

#include <functional>
#include <vector>

// A page text as the text search reads it: its line breaks dropped, and for
// each unit kept its index in the page text.
struct PdfSearchableText {
  QString text;
  std::vector<int> kept;

  // The first `length` units of a page text.
  static PdfSearchableText of(const QString& fullText, qsizetype length);
  // The searchable text of a whole page text, without the indices.
  static QString textOf(const QString& fullText);
  // Whether a non-empty query occurs in a searchable text, case ignored
  // unit by unit.
  static bool holdsQuery(const QString& searchable, const QString& query);
  // Tells of a whole page text whether its searchable text holds the query:
  // the pages whose character boxes a search reads.
  static std::function<bool(const QString& fullText)> pageHolding(QString query);
};
