/*
 * Holds a half-open character range as a plain value that can be compared, printed and, through
 * the std::hash specialization, used as a key in hashed containers.
 */
#pragma once

#include <QString>

#include <cstddef>

// Character indexes into a page's full text, `end` exclusive.
struct PdfTextRange {
  int start = 0;
  int end = 0;

  bool operator==(const PdfTextRange& other) const = default;
  size_t hashCode() const { return size_t(start ^ end); }
  PdfTextRange copyWith(int newEnd) const { return {start, newEnd}; }
  QString toString() const { return QStringLiteral("[%1 %2]").arg(start).arg(end); }
};

template <>
struct std::hash<PdfTextRange> {
  size_t operator()(const PdfTextRange& range) const { return range.hashCode(); }
};
