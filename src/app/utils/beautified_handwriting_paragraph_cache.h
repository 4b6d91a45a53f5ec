#pragma once

#include "folira/drawpath/insertion_ordered_map.h"
#include "utils/pdf_ex_paragraph.h"

#include <QRgb>
#include <QString>

#include <functional>
#include <memory>

// Laid-out paragraphs of typeset glyphs, one cache per surface that paints
// them, most recently used last. An entry serves its key while the glyph
// looks the same (its signature); a glyph that changed is laid out anew in
// its place.
class BeautifiedHandwritingParagraphCache {
 public:
  using Paragraph = std::shared_ptr<const PdfExParagraph>;

  static constexpr std::size_t maxEntries = 1200;

  Paragraph getOrCreate(const std::function<Paragraph()>& builder, const QString& key, const QString& signature);
  // What a glyph's paragraph depends on, joined with "|".
  static QString buildSignature(QRgb color, const QString& fontFamily, const QString& text, double fontSize,
                                double width, double scale = 1);
  void clear();
  std::size_t size() const { return _entries.size(); }

 private:
  struct _CacheEntry {
    QString signature;
    Paragraph paragraph;
  };
  void _trimIfNeeded();

  InsertionOrderedMap<QString, _CacheEntry> _entries;
};
