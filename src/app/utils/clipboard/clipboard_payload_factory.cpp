#include "utils/clipboard/clipboard_payload_factory.h"

#include <QTextBoundaryFinder>

QStringList ClipboardPayloadFactory::plainTextCharacters(const QString& text) {
  QStringList characters;
  QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (boundaries.toNextBoundary() != -1) {
    const qsizetype end = boundaries.position();
    characters.push_back(text.mid(start, end - start));
    start = end;
  }
  return characters;
}
