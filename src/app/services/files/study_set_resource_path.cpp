/*
 * Resolves stored paths against the study-set folder; an absolute path is first made relative to
 * it, so both kinds pass through the same resolve step.
 */
#include "services/files/study_set_resource_path.h"

#include "toolkit/storage/stored_path.h"

#include <QDir>

std::optional<QString> studySetResourcePath(const QString& folder, const QString& stored) {
  if (stored.trimmed().isEmpty()) return std::nullopt;
  if (!QDir::isAbsolutePath(stored)) return tk::StoredPath::resolve(folder, stored);
  const auto relative = tk::StoredPath::toStored(folder, stored);
  return relative ? tk::StoredPath::resolve(folder, *relative) : std::nullopt;
}
