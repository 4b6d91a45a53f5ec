#include "runner/cleanup_data_directory.h"

#include "database/database_upgrade_copy.h"
#include "runner/delete_path_recursively.h"
#include "toolkit/storage/data_directory_rule.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

const QString kDatabaseFileName = QStringLiteral("note.db");

// The database's journal files belong to it.
const QStringList kApplicationEntries = {
    kDatabaseFileName,
    kDatabaseFileName + "-journal",
    kDatabaseFileName + "-wal",
    kDatabaseFileName + "-shm",
    QStringLiteral("study_sets"),
    QStringLiteral("sync_staging"),
    QStringLiteral("webview_data"),
    QStringLiteral("avatars"),
    QStringLiteral("windows_crash_marker.json"),
};

// The fixed entries and the copies the database left before its upgrades.
QStringList applicationEntries(const QString& directory) {
  QStringList entries = kApplicationEntries;
  for (const QString& name : QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System)) {
    if (DatabaseUpgradeCopy::isBackupFileName(name, kDatabaseFileName)) entries << name;
  }
  return entries;
}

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
  const bool isLink = S_ISLNK(status.st_mode);
  // The setting may name a link to the folder that holds the data: that
  // folder is cleaned; a link that leads nowhere leaves nothing to clean.
  const QString directory = isLink ? QFileInfo(*dataDirectory).canonicalFilePath() : *dataDirectory;
  if (directory.isEmpty()) return true;
  if (!QFileInfo(directory).isDir() || isProtectedDirectory(directory)) return false;
  bool allDeleted = true;
  for (const QString& entry : applicationEntries(directory)) {
    if (!DeletePathRecursively(directory + u'/' + entry)) allDeleted = false;
  }
  const bool directoryDone = removeIfEmpty(directory);
  // The link goes with its folder; while the folder holds the user's own
  // files it still leads to them.
  const bool linkDone =
      !isLink || QFileInfo::exists(directory) || unlink(dataDirectory->toLocal8Bit().constData()) == 0;
  return allDeleted && directoryDone && linkDone;
}
