#pragma once

#include "services/document_delete_backup_journal.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <vector>

// Removes the backups that undoable document deletions of earlier runs left
// in ".undo/document_delete" of each study-set folder: undo history does not
// outlive a run. A backup whose document row still exists was left by a
// deletion or a restore that a kill stopped between its rows and its files;
// its files go back to their places instead of being lost with it. Started
// once at start-up without being awaited.
class DocumentDeleteCleanupService {
 public:
  // Never raises. Backups made after the clean-up started are kept, so a
  // deletion of this run stays undoable.
  static QCoro::Task<void> cleanupStaleBackupsOnStartupAsync();

  // A backup of an earlier run with the journal beside it.
  struct StaleBackup {
    QString folder;
    DocumentDeleteBackupJournal journal;
    bool documentRowExists = false;
  };

  // The journaled backups of one study-set folder older than `startedAt`.
  // Raises std::filesystem::filesystem_error.
  static std::vector<StaleBackup> _staleBackupsOf(const QString& directory, const QDateTime& startedAt);
  // One study-set folder: settles its stale journaled backups, removes its
  // other backups older than `startedAt`, then "document_delete" and
  // ".undo" when they are left empty. Links are never followed. Raises
  // std::filesystem::filesystem_error.
  static void _cleanupStudySetUndoDirectory(const QString& directory, const QDateTime& startedAt,
                                            const std::vector<StaleBackup>& staleBackups = {});
};
