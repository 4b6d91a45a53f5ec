#include "folira/pdfium/pdf_searchable_text.h"

PdfSearchableText PdfSearchableText::of(const QString& fullText, qsizetype length) {
  PdfSearchableText searchable;
  searchable.text.reserve(length);
  searchable.kept.reserve(length);
  for (qsizetype i = 0; i < length; ++i) {
    const QChar unit = fullText[i];
    if (unit == u'\r' || unit == u'\n') continue;
    searchable.text += unit;
    searchable.kept.push_back(static_cast<int>(i));
  }
  return searchable;
}

QString PdfSearchableText::textOf(const QString& fullText) { return of(fullText, fullText.size()).text; }

bool PdfSearchableText::holdsQuery(const QString& searchable, const QString& query) {
  return !query.isEmpty() && searchable.contains(query, Qt::CaseInsensitive);
}

std::function<bool(const QString& fullText)> PdfSearchableText::pageHolding(QString query) {
  return [query = std::move(query)](const QString& fullText) { return holdsQuery(textOf(fullText), query); };
}
