/*
 * Turns stored file names into paths in the set's current folder and back, on parsed segments
 * instead of raw text. Relative names are joined to the folder; absolute ones go through
 * relocateAbsolutePath, which the other three methods share, relativeForStorage by way of resolve.
 */
#include "utils/study_set_file_path_resolver.h"

#include "toolkit/storage/stored_path.h"

#include <QDir>

namespace {

const QString kAssetsPrefix = QStringLiteral("assets/");

}  // namespace

QString StudySetFilePathResolver::resolve(const QString& stored, const QString& directory, Style style) {
  const QString trimmed = stored.trimmed();
  if (trimmed.isEmpty()) return {};
  const PathSegments path = PathSegments::parse(trimmed, style);
  if (path.isAbsolute()) return relocateAbsolutePath(trimmed, directory, style);
  return PathSegments::parse(directory, style).joined(path.segments()).normalized();
}

QString StudySetFilePathResolver::relocateAbsolutePath(const QString& path, const QString& directory, Style style) {
  const PathSegments target = PathSegments::parse(path, style);
  const PathSegments folder = PathSegments::parse(directory, style);
  if (target.equals(folder) || target.isInside(folder)) return target.normalized();
  // The folder's last segment is taken as the set's id.
  const QString setId = folder.segments().isEmpty() ? QString() : folder.segments().last();
  const QStringList& segments = target.segments();
  for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
    if (segments[i] != QStringLiteral("study_sets") || segments[i + 1] != setId) continue;
    // The first match wins: with the folder /new/study_sets/7, /old/study_sets/7/a/b.pdf becomes
    // /new/study_sets/7/a/b.pdf.
    return folder.joined(segments.mid(i + 2)).normalized();
  }
  return target.normalized();
}

std::optional<QString> StudySetFilePathResolver::resolveInside(const QString& stored, const QString& directory) {
  const QString trimmed = stored.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (!QDir::isAbsolutePath(trimmed)) return tk::StoredPath::resolve(directory, trimmed);
  // The relocated path is brought into stored form first, so absolute names pass the same final
  // resolve as relative ones; if it has no stored form, there is no result.
  const auto inFolder = tk::StoredPath::toStored(directory, relocateAbsolutePath(trimmed, directory));
  return inFolder ? tk::StoredPath::resolve(directory, *inFolder) : std::nullopt;
}

QString StudySetFilePathResolver::relativeForStorage(const QString& path, const QString& directory, Style style) {
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty()) return {};
  // Returned as it stands, neither parsed nor normalised.
  if (trimmed.startsWith(kAssetsPrefix)) return trimmed;
  // Resolving first lets a path from an older folder of the set become relative as well:
  // /old/study_sets/7/a.pdf is stored as a.pdf.
  const PathSegments resolved = PathSegments::parse(resolve(trimmed, directory, style), style);
  const PathSegments folder = PathSegments::parse(directory, style);
  if (!resolved.isInside(folder)) return trimmed;
  return PathSegments::parse(QString(), style).withSegments(resolved.relativeTo(folder)).normalized();
}
