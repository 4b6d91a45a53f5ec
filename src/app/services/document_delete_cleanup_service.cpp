/*
 * Clears the undo backups that earlier runs left in the ".undo" folder of each study set. For each
 * set, a worker thread first collects the stale backups, then the coroutine asks the database
 * which of their files rows still name, and a second worker step settles and deletes with those
 * answers. The start time is taken once, before any scan, and each age test uses it. A filesystem
 * error in a worker step for one set ends only that step; other exceptions end the whole pass.
 */
#include "services/document_delete_cleanup_service.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "database/repos/study_document_repos.h"
#include "services/downloaded_page_resource_cleanup_service.h"
#include "services/files/study_set_resource_path.h"
#include "services/document_delete_backup.h"
#include "base/app_paths.h"
#include "utils/tree_remover.h"

namespace fs = std::filesystem;

namespace {

using StaleBackup = DocumentDeleteCleanupService::StaleBackup;
using StaleUndo = DocumentDeleteCleanupService::StaleUndo;

// symlink_status looks at the entry itself, so a link to a directory does not count as one, and a
// path that does not exist gives false instead of raising. isRegularFile relies on the same.
bool isRealDirectory(const fs::path& path) { return fs::is_directory(fs::symlink_status(path)); }

bool isRegularFile(const fs::path& path) { return fs::is_regular_file(fs::symlink_status(path)); }

bool isEmptyDirectory(const fs::path& path) { return fs::directory_iterator(path) == fs::directory_iterator(); }

QString toQString(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

// The entry's modification time on the wall clock.
QDateTime modifiedAt(const fs::path& path) {
  // file_clock may count from another epoch than the system clock, so the time is converted before
  // it can be compared with a QDateTime.
  const auto fileTime = fs::last_write_time(path);
  const auto wallTime =
      std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::file_clock::to_sys(fileTime));
  return QDateTime::fromMSecsSinceEpoch(wallTime.time_since_epoch().count());
}

fs::path journalPathOf(const fs::path& backupFolder) {
  return DocumentDeleteBackupJournal::pathFor(toQString(backupFolder)).toStdU16String();
}

// Undoes pathFor by dropping only the last extension: "page.pdf.json" becomes "page.pdf", and
// "backup.json" becomes "backup".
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
  // Tests for the key, not for a filled list, so a set without documents is also queried only
  // once.
  if (!documentsBySet.contains(journal.studySetId)) {
    QStringList names;
    for (const auto& document : co_await StudyDocumentRepos().getListAsync(journal.studySetId)) {
      names << document.filePathName;
    }
    documentsBySet.insert(journal.studySetId, names);
  }
  co_return documentsBySet.value(journal.studySetId).contains(journal.filePathName);
}

// The files the rows of a folder's study set name, read once when first
// asked for. The folder's own set: page backups serve no other.
class NamedFiles {
 public:
  explicit NamedFiles(QString directory) : _directory(std::move(directory)) {}

  QCoro::Task<QSet<QString>> allAsync() {
    // The optional tells "not read yet" from "read, and the rows name nothing"; an empty set is
    // not read again.
    if (!_named) {
      // The folder's name serves as the study set id in the query.
      _named = co_await DownloadedPageResourceCleanupService::referencedPathsAsync(QFileInfo(_directory).fileName(),
                                                                                 _directory);
    }
    // A copy: QCoro's return_value moves from a non-const lvalue.
    co_return QSet<QString>(*_named);
  }
  QCoro::Task<bool> namesAnyAsync(const QStringList& relativePaths) {
    const QSet<QString> named = co_await allAsync();
    for (const QString& relativePath : relativePaths) {
      // The named files are held as resolved paths, so the journal's relative path is resolved
      // against the same folder before the lookup. One that does not resolve counts as not named.
      const auto path = studySetResourcePath(_directory, relativePath);
      if (path && named.contains(*path)) co_return true;
    }
    co_return false;
  }

 private:
  QString _directory;
  std::optional<QSet<QString>> _named;
};

// Journaled backups directly inside `backups` older than `startedAt`. A
// journal that cannot be read keeps its backup: nothing tells whose files
// it holds.
std::vector<StaleBackup> journaledBackupsIn(const fs::path& backups, const QDateTime& startedAt) {
  std::vector<StaleBackup> stale;
  if (!isRealDirectory(backups)) return stale;
  for (const auto& entry : fs::directory_iterator(backups)) {
    const fs::path& path = entry.path();
    // The age tested here is the journal's, not the backup's. A journal stamped exactly at
    // startedAt is kept.
    if (path.extension() != ".json" || !isRegularFile(path) || modifiedAt(path) >= startedAt) continue;
    QFile file(toQString(path));
    if (!file.open(QIODevice::ReadOnly)) continue;
    if (auto journal = DocumentDeleteBackupJournal::fromText(file.readAll())) {
      stale.push_back({toQString(backupFolderOf(path)), std::move(*journal)});
    }
  }
  return stale;
}

bool isJournal(const fs::path& path) { return path.extension() == ".json" && isRegularFile(path); }

// Whatever sits at the journal's path counts, even a link or a journal that cannot be parsed. Its
// backup is then never treated as unjournaled and so is not removed without settling.
bool hasJournal(const fs::path& backup) { return fs::exists(fs::symlink_status(journalPathOf(backup))); }

// The backups in `backups` older than `startedAt` that no journal covers.
std::vector<fs::path> unjournaledIn(const fs::path& backups, const QDateTime& startedAt) {
  // The list is completed before the caller removes anything, so the directory is not changed
  // while it is being iterated.
  std::vector<fs::path> entries;
  if (!isRealDirectory(backups)) return entries;
  for (const auto& entry : fs::directory_iterator(backups)) {
    // A backup with a journal goes only through settle, which knows whether
    // rows still need its files.
    if (isJournal(entry.path()) || hasJournal(entry.path())) continue;
    if (modifiedAt(entry.path()) < startedAt) entries.push_back(entry.path());
  }
  return entries;
}

void removeIfEmpty(const fs::path& folder) {
  // The folder's type is tested first: a link stays, and a missing folder never reaches the
  // iterator, which would raise.
  if (isRealDirectory(folder) && isEmptyDirectory(folder)) fs::remove(folder);
}

bool allExist(const QSet<QString>& paths) {
  return std::all_of(paths.begin(), paths.end(), [](const QString& path) { return QFileInfo::exists(path); });
}

// A set whose folder cannot be read or cleaned now is cleaned at the next
// start, for example when a file is held open.
StaleUndo staleUndoOrNone(const QString& directory, const QDateTime& startedAt) {
  try {
    return DocumentDeleteCleanupService::_staleUndoOf(directory, startedAt);
  } catch (const fs::filesystem_error&) {
    // With an empty result the second step still runs for this set, but settles nothing and leaves
    // unjournaled page backups, because namedFiles stays unset.
    return {};
  }
}

void cleanupOrLeave(const QString& directory, const QDateTime& startedAt, const StaleUndo& stale) {
  try {
    DocumentDeleteCleanupService::_cleanupStudySetUndoDirectory(directory, startedAt, stale);
  } catch (const fs::filesystem_error&) {
  }
}

}  // namespace

DocumentDeleteCleanupService::StaleUndo DocumentDeleteCleanupService::_staleUndoOf(const QString& directory,
                                                                                 const QDateTime& startedAt) {
  const fs::path undo = fs::path(directory.toStdU16String()) / ".undo";
  // hasUnjournaledPages only tells the caller whether the named files must be read; the clean-up
  // step lists the entries again itself.
  return {.documents = journaledBackupsIn(undo / "document_delete", startedAt),
          .pages = journaledBackupsIn(undo / "page_resources", startedAt),
          .hasUnjournaledPages = !unjournaledIn(undo / "page_resources", startedAt).empty()};
}

void DocumentDeleteCleanupService::_cleanupStudySetUndoDirectory(const QString& directory, const QDateTime& startedAt,
                                                                 const StaleUndo& stale) {
  // The results of settling are not needed here. A backup that had to stay still has its journal
  // beside it, and unjournaledIn below passes over both.
  for (const auto& backup : stale.documents) {
    DocumentDeleteBackup::settle(directory, backup.folder, backup.journal, backup.documentRowExists);
  }
  for (const auto& backup : stale.pages) {
    DocumentDeleteBackup::settleFile(directory, backup.folder, backup.journal, backup.documentRowExists);
  }
  const fs::path undo = fs::path(directory.toStdU16String()) / ".undo";
  const fs::path documents = undo / "document_delete";
  for (const fs::path& backup : unjournaledIn(documents, startedAt)) TreeRemover::removeIfExists(toQString(backup));
  removeIfEmpty(documents);
  const fs::path pages = undo / "page_resources";
  // One missing file is enough to keep all unjournaled page backups: if rows name a.pdf and b.pdf
  // and b.pdf is gone, any of the backups might be its last copy. A set whose rows name no files
  // passes the test.
  if (stale.namedFiles && allExist(*stale.namedFiles)) {
    for (const fs::path& backup : unjournaledIn(pages, startedAt)) TreeRemover::removeIfExists(toQString(backup));
  }
  removeIfEmpty(pages);
  // Must come after the two subfolders, since ".undo" can only be empty once both are gone.
  removeIfEmpty(undo);
}

QCoro::Task<void> DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync() {
  const QDateTime startedAt = QDateTime::currentDateTime();
  try {
    const QString studySets = co_await AppPaths::dataDirectoryAsync() + QStringLiteral("/study_sets");
    QHash<QString, QStringList> documentsBySet;
    for (const QString& directory : co_await QtConcurrent::run(studySetFolders, studySets)) {
      StaleUndo stale = co_await QtConcurrent::run(staleUndoOrNone, directory, startedAt);
      // The database is asked here in the coroutine, between the two worker steps. Settling needs
      // the answer first: with documentRowExists left false, the backup would be deleted without
      // its files going back.
      for (auto& backup : stale.documents)
        backup.documentRowExists = co_await documentRowExistsAsync(backup.journal, documentsBySet);
      // Reads nothing yet. A set without page backups costs no query for named files, and one with
      // several shares a single read.
      NamedFiles named(directory);
      for (auto& backup : stale.pages)
        backup.documentRowExists = co_await named.namesAnyAsync(backup.journal.relativePaths);
      if (stale.hasUnjournaledPages) stale.namedFiles = co_await named.allAsync();
      // Awaited before the next set begins, so sets are cleaned one at a time.
      co_await QtConcurrent::run(cleanupOrLeave, directory, startedAt, stale);
    }
  } catch (...) {
    // Nothing to tell anyone: the next start tries again.
  }
}
