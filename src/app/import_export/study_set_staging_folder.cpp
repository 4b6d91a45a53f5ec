/*
 * Gives an import a locked folder beside the study sets and later swaps it in as the set's folder.
 * The swap moves the old folder aside, renames the staging folder into place and deletes the old
 * one, then updates the set's row. Because the row changes last, an interrupted move can be called
 * again with the same arguments and carries on from what it finds on disk.
 */
#include "import_export/study_set_staging_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>

#include "database/db_helper.h"
#include "services/files/file_operations.h"
#include "toolkit/async/off_loop.h"
#include "base/app_paths.h"
#include "utils/file_system_error.h"

namespace {

const QString kBackupInfix = QStringLiteral(".overwrite_backup_");

// Looks at the entry itself without following links, so a dangling link also counts as a name in
// use.
bool folderEntryExists(const QString& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path.toStdU16String(), ignored));
}

// What exchanges of the folder left beside it: a kill may stop one after
// its old folder was moved aside.
void removeExchangeBackups(const QString& finalPath) {
  const QFileInfo final(finalPath);
  const QString prefix = final.fileName() + kBackupInfix;
  const QDir parent = final.dir();
  // Matches every backup of this folder, whatever its number, so those of earlier interrupted
  // exchanges go too.
  for (const QString& name : parent.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::System)) {
    FileOperations::current()->removeDirectoryTree(parent.filePath(name));
  }
}

void renameStudySetFolder(const QString& from, const QString& to) {
  if (FileOperations::current()->renameNoReplace(from, to) != 0) {
    throw FileSystemError(QStringLiteral("无法移动学习集目录"), from);
  }
}

}  // namespace

QCoro::Task<StudySetStagingFolder::Made> StudySetStagingFolder::createAsync(QString studySetId) {
  const QString studySets = co_await AppPaths::studySetsDirectoryAsync();
  const QString lockFolder = co_await ImportFolderLock::lockFolderAsync();
  // Two imports of one set within a millisecond take the next free name.
  for (qint64 at = QDateTime::currentMSecsSinceEpoch();; ++at) {
    const QString name = studySetId + QLatin1Char('_') + QString::number(at);
    const QString path = studySets + QLatin1Char('/') + name;
    std::shared_ptr<ImportFolderLock> lock = ImportFolderLock::tryTake(lockFolder, name);
    // Moves on to the next number when the name is locked or in use; a lock just taken is
    // released. If the number ending in 000 is taken, the one ending in 001 is tried.
    if (!lock || folderEntryExists(path)) continue;
    if (!FileOperations::current()->makeDirectories(path)) {
      throw FileSystemError(QStringLiteral("无法创建学习集目录"), path);
    }
    // The lock goes to the caller with the path and must be kept for as long as the folder is
    // being filled.
    co_return Made{path, std::move(lock)};
  }
}

std::optional<QString> StudySetStagingFolder::studySetIdOf(const QString& folderName) {
  // The whole name must fit. A backup has "." where this wants "_" after the 36 characters, so it
  // is not taken for a staging folder.
  static const QRegularExpression shape(QStringLiteral("\\A(.{36})_[0-9]+\\z"));
  const auto match = shape.match(folderName);
  if (!match.hasMatch() || !AppPaths::isStudySetId(match.captured(1))) return std::nullopt;
  return match.captured(1);
}

bool StudySetStagingFolder::isStagingOf(const QString& directory, const QString& studySetId) {
  return studySetIdOf(QFileInfo(directory).fileName()) == studySetId;
}

QCoro::Task<void> StudySetStagingFolder::moveIntoPlaceAsync(QString studySetId, QString stagingPath) {
  const QString finalPath = co_await AppPaths::studySetDirectoryPathAsync(studySetId);
  co_await tk::offLoop([finalPath, stagingPath] {
    // A missing staging folder means that an earlier call already moved it. Only the old backups
    // and the row are then left to do.
    if (folderEntryExists(stagingPath)) {
      _replaceDirectoryWithRollback(finalPath, stagingPath);
    } else {
      removeExchangeBackups(finalPath);
    }
  });
  const auto database = co_await DBHelper::instance().database();
  const auto rows = co_await database->query(QStringLiteral("SELECT dir, coverPath FROM StudySets WHERE id = ?"),
                                             {studySetId.toStdString()});
  if (rows.empty()) co_return;
  const QString stored = tk::json::textAt(rows.front(), "dir");
  // The row no longer names this staging folder, so its paths are not this move's to change.
  if (QFileInfo(stored).fileName() != QFileInfo(stagingPath).fileName()) co_return;
  tk::Json cover = rows.front().value("coverPath", tk::Json());
  // A cover inside the staging folder must follow the move; a null cover stays null.
  if (cover.is_string()) cover = _relocatePathFromDirectory(stored, tk::json::toText(cover), finalPath).toStdString();
  // The condition on dir leaves the row alone if it changed after it was read above.
  co_await database->execute(QStringLiteral("UPDATE StudySets SET dir = ?, coverPath = ? WHERE id = ? AND dir = ?"),
                             {finalPath.toStdString(), cover, studySetId.toStdString(), stored.toStdString()});
}

void StudySetStagingFolder::_replaceDirectoryWithRollback(const QString& finalPath, const QString& stagingPath) {
  const QString backup = finalPath + kBackupInfix + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
  // False when the set has no folder yet; there is then nothing to put back on failure.
  const bool moved = folderEntryExists(finalPath);
  if (moved) renameStudySetFolder(finalPath, backup);
  try {
    renameStudySetFolder(stagingPath, finalPath);
  } catch (...) {
    // Puts the old folder back only where the final name is free. The result of that rename is
    // ignored, so the caller gets the first error.
    if (moved && !folderEntryExists(finalPath) && folderEntryExists(backup)) {
      FileOperations::current()->renameNoReplace(backup, finalPath);
    }
    throw;
  }
  // Must wait until the new folder is in place: before that, the backup is what the rollback
  // restores.
  removeExchangeBackups(finalPath);
}

// With from "/s/a_5" and to "/s/a", "/s/a_5/c.png" becomes "/s/a/c.png". Both sides are cleaned
// first, so separators and ".." do not affect the comparison.
QString StudySetStagingFolder::_relocatePathFromDirectory(const QString& from, const QString& path, const QString& to) {
  if (path.isEmpty()) return path;
  const QString cleanFrom = QDir::cleanPath(QDir::fromNativeSeparators(from));
  const QString cleanPath = QDir::cleanPath(QDir::fromNativeSeparators(path));
  if (cleanPath == cleanFrom) return to;
  // The added "/" keeps "/s/a_50/c.png" from passing as a path below "/s/a_5". Paths outside are
  // returned as they came, not cleaned.
  if (!cleanPath.startsWith(cleanFrom + QLatin1Char('/'))) return path;
  return to + cleanPath.mid(cleanFrom.size());
}
