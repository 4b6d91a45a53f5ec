/*
 * Builds the text a search reads from a page text, and a cheaper test for pages that may hold a
 * query. The first walks the units through a PdfLineJoiner, which also records their source
 * indexes; the second needs no fragments, as it drops line breaks and hyphen marks before
 * comparing.
 */
#include "folira/pdfium/pdf_searchable_text.h"

#include "folira/pdfium/pdf_line_joiner.h"

namespace {

QString withoutSpaces(QString text) { return text.remove(u' '); }

}  // namespace

PdfSearchableText PdfSearchableText::of(const QString& fullText, qsizetype length,
                                        const std::vector<int>& fragmentLengths) {
  PdfLineJoiner joiner(u' ', true);
  joiner.reserve(length);
  // Where the fragment after the last one begun starts.
  int nextFragment = 0;
  auto lengths = fragmentLengths.begin();
  for (int index = 0; index < static_cast<int>(length); ++index) {
    // Lengths 5 and 3 start fragments at 0 and 5. The line must end before the unit at that index
    // is added.
    if (lengths != fragmentLengths.end() && index == nextFragment) {
      if (PdfLineJoiner::startsLine(fullText, index)) joiner.endLine();
      nextFragment += *lengths++;
    }
    joiner.add(fullText[index], index);
  }
  PdfLineJoiner::Written written = std::move(joiner).take();
  return {.text = std::move(written.text), .sources = std::move(written.sources)};
}

QString PdfSearchableText::linelessTextOf(const QString& fullText) {
  QString lineless;
  lineless.reserve(fullText.size());
  for (const QChar unit : fullText) {
    if (unit != u'\r' && unit != u'\n' && unit != PdfLineJoiner::hyphenMark) lineless += unit;
  }
  return lineless;
}

// A query with a space is compared with spaces removed on both sides, so "foo bar" is found in
// "foobar", which is what a line break between the words leaves.
bool PdfSearchableText::holdsQuery(const QString& lineless, const QString& query) {
  if (query.isEmpty()) return false;
  // A line end reads as a space where the lineless text has none.
  if (query.contains(u' ')) return withoutSpaces(lineless).contains(withoutSpaces(query), Qt::CaseInsensitive);
  return lineless.contains(query, Qt::CaseInsensitive);
}

std::function<bool(const QString& fullText)> PdfSearchableText::pageHolding(QString query) {
  return [query = std::move(query)](const QString& fullText) { return holdsQuery(linelessTextOf(fullText), query); };
}
