/*
 * Builds a time-stamped path for a converted PDF in one temporary folder that later calls reuse.
 * The name is fitted to the length limit last, once the prefix and time are in it. Only the path
 * is made here, not the file.
 */
#include "services/import/converted_pdf_file_path.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

constexpr qsizetype kMaxNameBytes = 255;

// The suffix takes 17 bytes, so a cut stem keeps at most 238 bytes of UTF-8. The hash covers the
// whole name, so names that differ only in the cut part still differ.
QString fittedName(const QString& name) {
  if (name.toUtf8().size() <= kMaxNameBytes) return name;
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
  const QString suffix = u'_' + hash + QStringLiteral(".pdf");
  QString stem = QFileInfo(name).completeBaseName();
  while (!stem.isEmpty() && (stem + suffix).toUtf8().size() > kMaxNameBytes) stem.chop(1);
  // A surrogate pair cut in half would not survive the file system.
  if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
  return stem + suffix;
}

}  // namespace

QString convertedPdfFilePath(const QString& pdfName) {
  // Made again when something removed it (or the temporary directory moved).
  static std::unique_ptr<QTemporaryDir> folder;
  if (!folder || !folder->isValid() || !QFileInfo(folder->path()).isDir()) {
    folder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("vorazo_converted_XXXXXX")));
  }
  if (!folder->isValid()) return {};
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  // The PDF's name goes in last, so a "%1" inside it stays plain text.
  const QString name = QStringLiteral("converted_%1_%2").arg(micros).arg(pdfName);
  return QDir(folder->path()).filePath(fittedName(name));
}
