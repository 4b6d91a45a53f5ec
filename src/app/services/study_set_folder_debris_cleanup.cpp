#include "services/study_set_folder_debris_cleanup.h"

#include "controllers/document_controller.h"
#include "database/db_helper.h"
#include "base/registered_controller.h"
#include "services/downloaded_page_resource_cleanup_service.h"
#include "services/files/file_operations.h"
#include "services/unfinished_study_set_copy.h"
#include "toolkit/async/off_loop.h"
#include "base/app_paths.h"
#include "utils/study_set_resource_path_service.h"
#include "utils/tree_remover.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <functional>

namespace {

bool isUuidText(const QString& text) { return text.size() == 36 && !QUuid::fromString(text).isNull(); }

// The names the add-page flow gives the pictures and PDFs of new pages.
bool isAddedPageFileName(const QFileInfo& file) {
  const QString suffix = file.suffix();
  return (suffix == QLatin1String("pdf") || suffix == QLatin1String("jpg")) && isUuidText(file.completeBaseName());
}

QStringList filesChangedBefore(const QString& folder, const QDateTime& startedAt,
                               const std::function<bool(const QFileInfo&)>& wanted) {
  QStringList files;
  const QFileInfo info(folder);
  if (!info.isDir() || info.isSymLink()) return files;
  for (const QFileInfo& file :
       QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name)) {
    if (wanted(file) && file.lastModified() < startedAt) files << QDir::cleanPath(file.absoluteFilePath());
  }
  return files;
}

// The folders directly in study_sets, links left out.
QStringList foldersOfStudySets(const QString& studySets) {
  return QDir(studySets).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
}

QCoro::Task<bool> studySetRowExistsAsync(const QString& studySetId) {
  const auto database = co_await DBHelper::instance().database();
  co_return !(co_await database->query(QStringLiteral("SELECT id FROM StudySets WHERE id = ?"),
                                       {studySetId.toStdString()}))
                 .empty();
}

// Undo steps of the open set may still need files no row names, and a
// remote apply writes files before their rows.
bool isStudySetBusy(const QString& studySetId) {
  if (DownloadedPageResourceCleanupService::isApplying(studySetId)) return true;
  const auto documents = registeredController<DocumentController>();
  return documents && documents->currentStudySet().id == studySetId;
}

}  // namespace

QStringList StudySetFolderDebrisCleanup::_pageFilesIn(const QString& folder, const QDateTime& startedAt) {
  const QString root = QDir::cleanPath(QDir(folder).absolutePath());
  const QString synced = StudySetResourcePathService::directoryFor(root, QStringLiteral("ex_page_picture"));
  return filesChangedBefore(root, startedAt, isAddedPageFileName) +
         filesChangedBefore(synced, startedAt, [](const QFileInfo&) { return true; });
}

QCoro::Task<void> StudySetFolderDebrisCleanup::_settleUnfinishedCopyAsync(QString copy, QString studySetId) {
  // The id is new to each duplication: one not held now is never held.
  if (UnfinishedStudySetCopy::isHeld(studySetId)) co_return;
  const bool committed = co_await studySetRowExistsAsync(studySetId);
  const QString place = co_await AppPaths::studySetDirectoryPathAsync(studySetId);
  co_await tk::offLoop([copy, place, committed] {
    if (committed) {
      UnfinishedStudySetCopy::moveIntoPlace(copy, place);
    } else {
      TreeRemover::removeIfExists(copy);
    }
  });
}

QCoro::Task<void> StudySetFolderDebrisCleanup::_removeOrphanPageFilesAsync(QString studySetId, QDateTime startedAt,
                                                                          ProtectedPaths protectedPaths) {
  if (isStudySetBusy(studySetId) || !co_await studySetRowExistsAsync(studySetId)) co_return;
  const QString folder = QDir::cleanPath(co_await AppPaths::studySetDirectoryPathAsync(studySetId));
  const QStringList candidates = co_await tk::offLoop([folder, startedAt] { return _pageFilesIn(folder, startedAt); });
  if (candidates.isEmpty()) co_return;
  QSet<QString> named = co_await DownloadedPageResourceCleanupService::referencedPathsAsync(studySetId, folder);
  if (protectedPaths) named.unite(protectedPaths(studySetId));
  // Asked again right before the deletions, which run without a break: the
  // set may have been opened meanwhile.
  if (isStudySetBusy(studySetId)) co_return;
  const auto files = FileOperations::current();
  QStringList removed;
  for (const QString& path : candidates) {
    if (!named.contains(path) && files->removeFile(path)) removed << path;
  }
  const auto database = co_await DBHelper::instance().database();
  for (const QString& path : removed) {
    co_await database->execute(QStringLiteral("DELETE FROM SyncBlobCache WHERE studySetId = ? AND localPath = ?"),
                               {studySetId.toStdString(), path.toStdString()});
  }
}

QCoro::Task<void> StudySetFolderDebrisCleanup::cleanupOnStartupAsync(ProtectedPaths protectedPaths) {
  const QDateTime startedAt = QDateTime::currentDateTime();
  try {
    const QString studySets = co_await AppPaths::dataDirectoryAsync() + QStringLiteral("/study_sets");
    for (const QString& name : co_await tk::offLoop([studySets] { return foldersOfStudySets(studySets); })) {
      try {
        if (const auto copied = UnfinishedStudySetCopy::studySetIdOf(name)) {
          co_await _settleUnfinishedCopyAsync(QDir(studySets).filePath(name), *copied);
        } else if (AppPaths::isStudySetId(name)) {
          co_await _removeOrphanPageFilesAsync(name, startedAt, protectedPaths);
        }
      } catch (...) {
        // A file held open or a folder that cannot be read now: the other
        // sets are still cleaned, this one at the next start.
      }
    }
  } catch (...) {
    // No data directory now: the next start tries again.
  }
}
