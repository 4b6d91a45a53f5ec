/*
 * Settles interrupted imports in two passes over the study-set rows and the folders on disk. The
 * first finishes moves for rows that still name a staging folder; the second deletes what no row
 * names. Both take a folder's lock before touching it and skip it when the lock is held. The first
 * must run before the second, which spares the staging folders still named by then. Failures are
 * logged, not passed on.
 */
#include "import_export/study_set_import_debris_cleanup.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "database/db_helper.h"
#include "import_export/import_folder_lock.h"
#include "import_export/import_work_folder.h"
#include "import_export/study_set_staging_folder.h"
#include "services/files/file_operations.h"
#include "toolkit/async/off_loop.h"
#include "base/app_paths.h"
#include "base/stack_trace.h"

namespace {

struct StagedImportRow {
  QString studySetId;
  QString stagingName;
};

// The study sets whose rows name one of their staging folders.
QCoro::Task<std::vector<StagedImportRow>> rowsNamingStagingFoldersAsync() {
  const auto database = co_await DBHelper::instance().database();
  std::vector<StagedImportRow> staged;
  for (const auto& row : co_await database->query(QStringLiteral("SELECT id, dir FROM StudySets"))) {
    const QString id = tk::json::textAt(row, "id");
    const QString dir = tk::json::textAt(row, "dir");
    // Keeps the base name only: callers look for the folder under the current study-sets folder,
    // not where the stored path points.
    if (StudySetStagingFolder::isStagingOf(dir, id)) staged.push_back({id, QFileInfo(dir).fileName()});
  }
  co_return staged;
}

QStringList folderEntriesOf(const QString& folder, QDir::Filters filters) {
  return QDir(folder).entryList(filters | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Removes the folder unless a running import holds it.
QCoro::Task<void> removeFolderUnlessHeldAsync(QString lockFolder, QString parent, QString name) {
  // Shared with the task below, whose copy keeps the lock until the tree is gone.
  std::shared_ptr<ImportFolderLock> lock = ImportFolderLock::tryTake(lockFolder, name);
  if (!lock) co_return;
  const QString path = parent + QLatin1Char('/') + name;
  co_await tk::offLoop([path, lock] { FileOperations::current()->removeDirectoryTree(path); });
}

void logCleanupFailure(const QString& what, std::exception_ptr failure) {
  qWarning().noquote() << what + StackTrace::message(failure);
}

}  // namespace

QCoro::Task<void> StudySetImportDebrisCleanup::finishInterruptedImportsAsync() {
  std::exception_ptr failure;
  // The try encloses the whole loop, so a move that fails also leaves the rows after it to the
  // next start.
  try {
    const QString studySets = co_await AppPaths::studySetsDirectoryAsync();
    const QString lockFolder = co_await ImportFolderLock::lockFolderAsync();
    for (const StagedImportRow& row : co_await rowsNamingStagingFoldersAsync()) {
      // Held until the end of this round, and so throughout the move.
      const auto lock = ImportFolderLock::tryTake(lockFolder, row.stagingName);
      if (!lock) continue;
      co_await StudySetStagingFolder::moveIntoPlaceAsync(row.studySetId, studySets + QLatin1Char('/') + row.stagingName);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logCleanupFailure(QStringLiteral("完成中断的学习集导入失败: "), failure);
}

QCoro::Task<void> StudySetImportDebrisCleanup::removeLeftoversAsync() {
  std::exception_ptr failure;
  try {
    const QString studySets = co_await AppPaths::studySetsDirectoryAsync();
    const QString lockFolder = co_await ImportFolderLock::lockFolderAsync();
    for (const QString& name : folderEntriesOf(lockFolder, QDir::Dirs)) {
      // Work folders lie in the lock folder itself, hence the same folder for both arguments.
      if (ImportWorkFolder::isWorkFolderName(name)) co_await removeFolderUnlessHeldAsync(lockFolder, lockFolder, name);
    }
    // A staging folder that a row names holds the set's only copy of its
    // files: its move failed and is tried again at the next start.
    QSet<QString> named;
    for (const StagedImportRow& row : co_await rowsNamingStagingFoldersAsync()) named.insert(row.stagingName);
    for (const QString& name : folderEntriesOf(studySets, QDir::Dirs)) {
      // Only names made of a set id, "_" and digits qualify, so the plain folder of a set, named
      // by its id alone, is never a candidate.
      if (StudySetStagingFolder::studySetIdOf(name) && !named.contains(name)) {
        co_await removeFolderUnlessHeldAsync(lockFolder, studySets, name);
      }
    }
    // Taking a lock that no live process holds and letting go removes it.
    for (const QString& name : folderEntriesOf(lockFolder, QDir::Files)) {
      // The returned lock is a temporary and is let go at the end of the statement. Other files in
      // the folder are left alone.
      if (ImportFolderLock::isLockFile(name)) ImportFolderLock::tryTake(lockFolder, ImportFolderLock::folderNameOf(name));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logCleanupFailure(QStringLiteral("清理学习集导入遗留文件失败: "), failure);
}
