/*
 * Reuses a laid-out paragraph while its key and signature match and otherwise calls the builder.
 * Each hit or insertion makes the entry the newest, so trimming from the oldest end drops the
 * least recently used.
 */
#include "utils/beautified_handwriting_paragraph_cache.h"

#include <QStringList>

BeautifiedHandwritingParagraphCache::Paragraph BeautifiedHandwritingParagraphCache::getOrCreate(
    const std::function<Paragraph()>& builder, const QString& key, const QString& signature) {
  _CacheEntry entry;
  if (_entries.take(key, entry) && entry.signature == signature) {
    _entries.insertNewest(key, entry);
    return entry.paragraph;
  }
  Paragraph paragraph = builder();
  _entries.insertNewest(key, _CacheEntry{signature, paragraph});
  _trimIfNeeded();
  return paragraph;
}

QString BeautifiedHandwritingParagraphCache::buildSignature(QRgb color, const QString& fontFamily, const QString& text,
                                                            double fontSize, double width, double scale) {
  // Four decimals set the precision: widths 12.00001 and 12.00002 both read 12.0000 and give the
  // same signature.
  return QStringList{text, fontFamily, QString::number(fontSize, 'f', 4), QString::number(width, 'f', 4),
                     QString::number(color), QString::number(scale, 'f', 4)}
      .join(QLatin1Char('|'));
}

void BeautifiedHandwritingParagraphCache::clear() {
  while (!_entries.empty()) _entries.eraseOldest();
}

void BeautifiedHandwritingParagraphCache::_trimIfNeeded() {
  while (_entries.size() > maxEntries) _entries.eraseOldest();
}
