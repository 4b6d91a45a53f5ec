/*
 * Turns any outside name into one that can be stored in a study set's folder. Normalising comes
 * first and guarantees a PDF extension; making the name unique builds on that result and adds a
 * counter. Both shorten the stem through the same helper, so that the extension and the counter
 * survive in full.
 */
#include "services/import/external_pdf_file_names.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace {

const QString kPdfExtension = QStringLiteral(".pdf");

struct SplitName {
  QString stem;
  QString extension;
};

// Splits at the last dot and keeps the extension's own case: "a.b.PDF" gives "a.b" and ".PDF".
SplitName split(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return {name, kPdfExtension};
  return {name.left(dot), name.mid(dot)};
}

qsizetype utf8Bytes(const QString& text) { return text.toUtf8().size(); }

}  // namespace

// The budget is counted in UTF-8 bytes, not characters. With ".pdf" and no suffix it is 251, which
// holds 83 Chinese characters of three bytes each; with "(1)" it is 248, which holds 82.
QString ExternalPdfFileNames::_fitted(const QString& stem, const QString& suffix, const QString& extension) {
  const qsizetype budget = maxNameBytes - utf8Bytes(suffix) - utf8Bytes(extension);
  if (utf8Bytes(stem) <= budget) return stem;
  // Cut between graphemes, so that no character loses its accents or half
  // of a surrogate pair.
  QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, stem);
  qsizetype kept = 0;
  for (qsizetype next = boundaries.toNextBoundary(); next > 0 && utf8Bytes(stem.left(next)) <= budget;
       next = boundaries.toNextBoundary())
    kept = next;
  return stem.left(kept);
}

QString ExternalPdfFileNames::_normalizePdfFileName(const QString& name, qint64 nowMilliseconds) {
  QString normalised = name;
  for (QChar forbidden : QStringLiteral("\\/:*?\"<>|")) normalised.replace(forbidden, QLatin1Char('_'));
  // Trimming has to precede the empty check, so that a name of blanks alone also gets the
  // fallback.
  normalised = normalised.trimmed();
  if (normalised.isEmpty()) normalised = QStringLiteral("外部PDF_%1").arg(nowMilliseconds);
  if (!normalised.toLower().endsWith(kPdfExtension)) normalised += kPdfExtension;
  const SplitName parts = split(normalised);
  return _fitted(parts.stem, QString(), parts.extension) + parts.extension;
}

QString ExternalPdfFileNames::_resolveUniquePdfFileName(const QString& displayName, const QDir& directory,
                                                        const QStringList& reservedFileNames,
                                                        qint64 nowMilliseconds) {
  const SplitName parts = split(_normalizePdfFileName(displayName, nowMilliseconds));
  QStringList taken;
  // Both sources are lowered because "A.pdf" and "a.pdf" are one file on some file systems.
  // Folders and hidden entries count as taken too.
  for (const QString& reserved : reservedFileNames) taken << reserved.toLower();
  for (const QString& present : directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
    taken << present.toLower();
  QString candidate = parts.stem + parts.extension;
  for (int counter = 1; taken.contains(candidate.toLower()); ++counter) {
    const QString suffix = QStringLiteral("(%1)").arg(counter);
    // Each try starts again from the original stem, so counters don't pile up: "a.pdf", then
    // "a(1).pdf", then "a(2).pdf".
    candidate = _fitted(parts.stem, suffix, parts.extension) + suffix + parts.extension;
  }
  return candidate;
}

QString ExternalPdfFileNames::_buildStudySetName(const QString& fileName) {
  const QString stem = QFileInfo(fileName).completeBaseName().trimmed();
  return stem.isEmpty() ? QStringLiteral("外部PDF") : stem;
}
