#include "services/document_delete_cleanup_service.h"

#include <QCoroFuture>
#include <QtConcurrent>
#include <chrono>
#include <filesystem>

#include "utils/app_paths.h"
#include "utils/tree_remover.h"

namespace fs = std::filesystem;

namespace {

bool isRealDirectory(const fs::path& path) { return fs::is_directory(fs::symlink_status(path)); }

bool isEmptyDirectory(const fs::path& path) { return fs::directory_iterator(path) == fs::directory_iterator(); }

// The entry's modification time on the wall clock.
QDateTime modifiedAt(const fs::directory_entry& entry) {
  const auto fileTime = fs::last_write_time(entry.path());
  const auto wallTime =
      std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::file_clock::to_sys(fileTime));
  return QDateTime::fromMSecsSinceEpoch(wallTime.time_since_epoch().count());
}

void cleanupAll(const QString& studySetsDirectory, const QDateTime& startedAt) {
  const fs::path root = studySetsDirectory.toStdU16String();
  if (!isRealDirectory(root)) return;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (!isRealDirectory(entry.path())) continue;
    try {
      DocumentDeleteCleanupService::_cleanupStudySetUndoDirectory(QString::fromStdU16String(entry.path().u16string()),
                                                                  startedAt);
    } catch (const fs::filesystem_error&) {
      // A file held open: this set is cleaned at the next start.
    }
  }
}

}  // namespace

void DocumentDeleteCleanupService::_cleanupStudySetUndoDirectory(const QString& directory, const QDateTime& startedAt) {
  const fs::path undo = fs::path(directory.toStdU16String()) / ".undo";
  const fs::path backups = undo / "document_delete";
  if (isRealDirectory(backups)) {
    for (const auto& backup : fs::directory_iterator(backups)) {
      if (modifiedAt(backup) < startedAt)
        TreeRemover::removeIfExists(QString::fromStdU16String(backup.path().u16string()));
    }
    if (isEmptyDirectory(backups)) fs::remove(backups);
  }
  if (isRealDirectory(undo) && isEmptyDirectory(undo)) fs::remove(undo);
}

QCoro::Task<void> DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync() {
  const QDateTime startedAt = QDateTime::currentDateTime();
  try {
    const QString studySets = co_await AppPaths::dataDirectoryAsync() + QStringLiteral("/study_sets");
    co_await QtConcurrent::run(cleanupAll, studySets, startedAt);
  } catch (...) {
    // Nothing to tell anyone: the next start tries again.
  }
}
