/*
 * Sorts the rows of a study set into hash maps keyed by filePathName: rows that may repeat for a
 * document go into vectors, while configurations and documents keep one row per key.
 */
#include "services/review_document_sources.h"

namespace {

template <typename Row>
QHash<QString, std::vector<Row>> groupedByFile(std::vector<Row> rows) {
  QHash<QString, std::vector<Row>> groups;
  for (Row& row : rows) groups[row.filePathName].push_back(std::move(row));
  return groups;
}

template <typename Row>
QHash<QString, Row> keyedByFile(std::vector<Row> rows) {
  QHash<QString, Row> keyed;
  // QHash::insert overwrites the value under an existing key, which makes the last row win.
  for (Row& row : rows) keyed.insert(row.filePathName, std::move(row));
  return keyed;
}

}  // namespace

ReviewDocumentSources ReviewDocumentSources::group(Rows rows) {
  ReviewDocumentSources sources;
  sources.canvasConfigs = keyedByFile(std::move(rows.canvasConfigs));
  sources.documents = keyedByFile(std::move(rows.documents));
  sources.objects = groupedByFile(std::move(rows.objects));
  // The key is read through the pointer, so null strokes are dropped first.
  for (auto& stroke : rows.strokes)
    if (stroke) sources.strokes[stroke->filePathName].push_back(std::move(stroke));
  sources.exPages = groupedByFile(std::move(rows.exPages));
  sources.glyphs = groupedByFile(std::move(rows.glyphs));
  sources.layers = groupedByFile(std::move(rows.layers));
  sources.contents = groupedByFile(std::move(rows.contents));
  sources.tapes = groupedByFile(std::move(rows.tapes));
  return sources;
}

// Replaces the whole map, so a document without rows here loses its earlier group.
void ReviewDocumentSources::regroupGlyphs(std::vector<BeautifiedHandwritingGlyph> rows) {
  glyphs = groupedByFile(std::move(rows));
}
