#include "services/document_delete_cleanup_service.h"

#include <QCoroFuture>
#include <QFile>
#include <QHash>
#include <QtConcurrent>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "database/repos/study_document_repos.h"
#include "services/document_delete_backup.h"
#include "utils/app_paths.h"
#include "utils/tree_remover.h"

namespace fs = std::filesystem;

namespace {

using StaleBackups = std::vector<DocumentDeleteCleanupService::StaleBackup>;

bool isRealDirectory(const fs::path& path) { return fs::is_directory(fs::symlink_status(path)); }

bool isRegularFile(const fs::path& path) { return fs::is_regular_file(fs::symlink_status(path)); }

bool isEmptyDirectory(const fs::path& path) { return fs::directory_iterator(path) == fs::directory_iterator(); }

QString toQString(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

// The entry's modification time on the wall clock.
QDateTime modifiedAt(const fs::path& path) {
  const auto fileTime = fs::last_write_time(path);
  const auto wallTime =
      std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::file_clock::to_sys(fileTime));
  return QDateTime::fromMSecsSinceEpoch(wallTime.time_since_epoch().count());
}

fs::path journalPathOf(const fs::path& backupFolder) {
  return DocumentDeleteBackupJournal::pathFor(toQString(backupFolder)).toStdU16String();
}

fs::path backupFolderOf(const fs::path& journal) {
  fs::path folder = journal;
  return folder.replace_extension();
}

QStringList studySetFolders(const QString& studySetsDirectory) {
  QStringList folders;
  const fs::path root = studySetsDirectory.toStdU16String();
  if (!isRealDirectory(root)) return folders;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (isRealDirectory(entry.path())) folders << toQString(entry.path());
  }
  return folders;
}

// Filled once per study set: a journal names the set its document is in.
QCoro::Task<bool> documentRowExistsAsync(const DocumentDeleteBackupJournal& journal,
                                         QHash<QString, QStringList>& documentsBySet) {
  if (!documentsBySet.contains(journal.studySetId)) {
    QStringList names;
    for (const auto& document : co_await StudyDocumentRepos().getListAsync(journal.studySetId)) {
      names << document.filePathName;
    }
    documentsBySet.insert(journal.studySetId, names);
  }
  co_return documentsBySet.value(journal.studySetId).contains(journal.filePathName);
}

// A set whose folder cannot be read or cleaned now is cleaned at the next
// start, for example when a file is held open.
StaleBackups staleBackupsOrNone(const QString& directory, const QDateTime& startedAt) {
  try {
    return DocumentDeleteCleanupService::_staleBackupsOf(directory, startedAt);
  } catch (const fs::filesystem_error&) {
    return {};
  }
}

void cleanupOrLeave(const QString& directory, const QDateTime& startedAt, const StaleBackups& staleBackups) {
  try {
    DocumentDeleteCleanupService::_cleanupStudySetUndoDirectory(directory, startedAt, staleBackups);
  } catch (const fs::filesystem_error&) {
  }
}

}  // namespace

std::vector<DocumentDeleteCleanupService::StaleBackup> DocumentDeleteCleanupService::_staleBackupsOf(
    const QString& directory, const QDateTime& startedAt) {
  StaleBackups stale;
  const fs::path backups = fs::path(directory.toStdU16String()) / ".undo" / "document_delete";
  if (!isRealDirectory(backups)) return stale;
  for (const auto& entry : fs::directory_iterator(backups)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".json" || !isRegularFile(path) || modifiedAt(path) >= startedAt) continue;
    QFile file(toQString(path));
    if (!file.open(QIODevice::ReadOnly)) continue;
    // A journal that cannot be read keeps its backup: nothing tells whose
    // files it holds.
    if (auto journal = DocumentDeleteBackupJournal::fromText(file.readAll())) {
      stale.push_back({toQString(backupFolderOf(path)), std::move(*journal)});
    }
  }
  return stale;
}

void DocumentDeleteCleanupService::_cleanupStudySetUndoDirectory(const QString& directory, const QDateTime& startedAt,
                                                                 const std::vector<StaleBackup>& staleBackups) {
  for (const auto& backup : staleBackups) {
    DocumentDeleteBackup::settle(directory, backup.folder, backup.journal, backup.documentRowExists);
  }
  const fs::path undo = fs::path(directory.toStdU16String()) / ".undo";
  const fs::path backups = undo / "document_delete";
  if (isRealDirectory(backups)) {
    for (const auto& backup : fs::directory_iterator(backups)) {
      // A backup with a journal goes only through settle, which knows
      // whether its document row still needs its files.
      if (fs::exists(fs::symlink_status(journalPathOf(backup.path())))) continue;
      if (backup.path().extension() == ".json" && isRegularFile(backup.path())) continue;
      if (modifiedAt(backup.path()) < startedAt) TreeRemover::removeIfExists(toQString(backup.path()));
    }
    if (isEmptyDirectory(backups)) fs::remove(backups);
  }
  if (isRealDirectory(undo) && isEmptyDirectory(undo)) fs::remove(undo);
}

QCoro::Task<void> DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync() {
  const QDateTime startedAt = QDateTime::currentDateTime();
  try {
    const QString studySets = co_await AppPaths::dataDirectoryAsync() + QStringLiteral("/study_sets");
    QHash<QString, QStringList> documentsBySet;
    for (const QString& directory : co_await QtConcurrent::run(studySetFolders, studySets)) {
      StaleBackups stale = co_await QtConcurrent::run(staleBackupsOrNone, directory, startedAt);
      for (auto& backup : stale) backup.documentRowExists = co_await documentRowExistsAsync(backup.journal, documentsBySet);
      co_await QtConcurrent::run(cleanupOrLeave, directory, startedAt, stale);
    }
  } catch (...) {
    // Nothing to tell anyone: the next start tries again.
  }
}
