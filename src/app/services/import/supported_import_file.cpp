/*
 * Maps a name's extension to a document type through a fixed table keyed by lower-case extensions
 * with their dot; a name whose extension is not listed gives nullopt.
 */
#include "services/import/supported_import_file.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// From the last "." of the name's last non-empty segment, either separator;
// a leading dot starts a hidden name, not an extension.
QString extensionOf(const QString& nameOrPath) {
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  // Empty segments are skipped, so "docs/a.PDF/" still ends in "a.PDF" and gives ".pdf".
  const QStringList segments = nameOrPath.split(separators, Qt::SkipEmptyParts);
  if (segments.isEmpty() || segments.last() == QLatin1String("..")) return QString();
  const QString& segment = segments.last();
  const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
  // Above 0 rules out both no dot (-1) and a leading one (0): "a.tar.pdf" gives ".pdf", while
  // ".pdf" gives nothing.
  return dot > 0 ? segment.mid(dot).toLower() : QString();
}

}  // namespace

std::optional<SupportedImportFileType> SupportedImportFile::fromName(const QString& nameOrPath) {
  static const QHash<QString, SupportedImportFileType> byExtension = {
      {QStringLiteral(".pdf"), SupportedImportFileType::pdf},   {QStringLiteral(".doc"), SupportedImportFileType::doc},
      {QStringLiteral(".docx"), SupportedImportFileType::docx}, {QStringLiteral(".ppt"), SupportedImportFileType::ppt},
      {QStringLiteral(".pptx"), SupportedImportFileType::pptx}};
  const auto found = byExtension.constFind(extensionOf(nameOrPath));
  if (found == byExtension.constEnd()) return std::nullopt;
  return *found;
}
