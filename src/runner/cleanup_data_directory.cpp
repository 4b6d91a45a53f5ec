#include "runner/cleanup_data_directory.h"

#include "runner/delete_path_recursively.h"
#include "toolkit/storage/data_directory_rule.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The database's journal files belong to it.
const QStringList kApplicationEntries = {
    QStringLiteral("note.db"),      QStringLiteral("note.db-journal"), QStringLiteral("note.db-wal"),
    QStringLiteral("note.db-shm"),  QStringLiteral("study_sets"),      QStringLiteral("sync_staging"),
    QStringLiteral("webview_data"), QStringLiteral("avatars"),         QStringLiteral("windows_crash_marker.json"),
};

bool isProtectedDirectory(const QString& directory) {
  const QString canonical = QFileInfo(directory).canonicalFilePath();
  const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
  return canonical == QDir::rootPath() || (!home.isEmpty() && canonical == home);
}

bool removeIfEmpty(const QString& directory) {
  if (rmdir(directory.toLocal8Bit().constData()) == 0) return true;
  return errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT;
}

}  // namespace

std::optional<QString> ResolveDataDirectory(const QString& executableDirectory) {
  if (!tk::DataDirectoryRule::configuredDirectory() && executableDirectory.isEmpty()) return std::nullopt;
  return tk::DataDirectoryRule::resolve(executableDirectory);
}

bool CleanupDataDirectory(const std::optional<QString>& dataDirectory) {
  if (!dataDirectory || dataDirectory->isEmpty()) return false;
  struct stat status {};
  if (lstat(dataDirectory->toLocal8Bit().constData(), &status) != 0) return errno == ENOENT;
  if (S_ISLNK(status.st_mode)) return DeletePathRecursively(*dataDirectory);
  if (!S_ISDIR(status.st_mode) || isProtectedDirectory(*dataDirectory)) return false;
  bool allDeleted = true;
  for (const QString& entry : kApplicationEntries) {
    if (!DeletePathRecursively(*dataDirectory + u'/' + entry)) allDeleted = false;
  }
  return removeIfEmpty(*dataDirectory) && allDeleted;
}
