/*
 * Keeps laid-out paragraphs under a key made of everything the layout depends on, and lays one out
 * only when its key is not found. Each lookup puts its paragraph back as the newest, so the oldest
 * entry is the one unused for longest. Trimming waits for the event loop and erases from that end.
 */
#include "utils/pdf_ex_text_cache.h"

#include "folira/drawpath/number_text.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTimer>

PdfExTextCache& PdfExTextCache::instance() {
  static PdfExTextCache cache;
  return cache;
}

QString PdfExTextCache::keyOf(const QString& id, bool invertCanvasColors, const StyledCharacterList& characters,
                              qint64 version, double width) {
  QCryptographicHash digest(QCryptographicHash::Sha1);
  for (const StyledCharacter& character : characters) {
    digest.addData(character.char_.toUtf8());
    digest.addData(QByteArray::fromStdString(character.toMap().dump()));
  }
  // Sixteen hex digits keep 64 of the digest's 160 bits.
  return id + '@' + QString::number(version) + '@' + numberText(width) +
         (invertCanvasColors ? QStringLiteral("@invert=true@") : QStringLiteral("@invert=false@")) +
         QString::fromLatin1(digest.result().toHex().left(16));
}

std::shared_ptr<const PdfExParagraph> PdfExTextCache::getParagraph(const QString& id, bool invertCanvasColors,
                                                                   const StyledCharacterList& characters,
                                                                   qint64 version, double width) {
  const QString key = keyOf(id, invertCanvasColors, characters, version, width);
  std::shared_ptr<const PdfExParagraph> paragraph;
  if (!_paragraphs.take(key, paragraph))
    paragraph = std::make_shared<const PdfExParagraph>(characters, width, invertCanvasColors);
  // Reinserted on a hit too, which is what turns insertion order into order of use.
  _paragraphs.insertNewest(key, paragraph);
  _scheduleTrim();
  // The caller shares ownership, so a later trim cannot destroy a paragraph still being painted.
  return paragraph;
}

void PdfExTextCache::trimToLimit() {
  _trimScheduled = false;
  while (_paragraphs.size() > maxParagraphs) _paragraphs.eraseOldest();
}

void PdfExTextCache::_scheduleTrim() {
  // One pending trim covers any number of insertions: at 300 entries it erases 44 in one run.
  if (_trimScheduled || _paragraphs.size() <= maxParagraphs) return;
  _trimScheduled = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [this] { trimToLimit(); });
}
