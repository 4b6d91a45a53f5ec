/*
 * Builds the path of a study set's resource folder and holds the text rules for name parts,
 * extensions and old paths, without touching the disk.
 */
#include "utils/study_set_resource_path_service.h"

#include <QRegularExpression>

QString StudySetResourcePathService::directoryFor(const QString& directory, const QString& usage,
                                                  PathSegments::Style style) {
  return PathSegments::parse(directory, style).joined({QStringLiteral("resources"), _sanitizePart(usage)}).normalized();
}

QString StudySetResourcePathService::_sanitizePart(const QString& text) {
  static const QRegularExpression forbidden(QStringLiteral(R"([\\/:*?"<>|])"));
  const QString sanitized = QString(text).replace(forbidden, QStringLiteral("_")).trimmed();
  return sanitized.isEmpty() ? QStringLiteral("file") : sanitized;
}

QString StudySetResourcePathService::_normalizeExtension(const QString& extension) {
  const QString lower = extension.trimmed().toLower();
  if (lower.isEmpty() || lower.startsWith(QLatin1Char('.'))) return lower;
  return QLatin1Char('.') + lower;
}

bool StudySetResourcePathService::isLegacySyncPath(const QString& path) {
  // Backslashes are unified first, so both separators split alike. A whole segment has to match:
  // "a\.sync\b" does, "a/x.sync" does not.
  return QString(path)
      .replace(QLatin1Char('\\'), QLatin1Char('/'))
      .split(QLatin1Char('/'))
      .contains(QStringLiteral(".sync"));
}
