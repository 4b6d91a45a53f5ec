#pragma once

#include "services/document_delete_backup_journal.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// Removes the backups that undoable edits of earlier runs left in ".undo"
// of each study-set folder: document deletions in "document_delete" and
// retired page PDFs in "page_resources"; undo history does not outlive a
// run. A backup whose rows still name its files was left by an edit or an
// undo that a kill stopped between its rows and its files; its files go
// back to their places instead of being lost with it. Started once at
// start-up without being awaited.
class DocumentDeleteCleanupService {
 public:
  // Never raises. Backups made after the clean-up started are kept, so an
  // edit of this run stays undoable.
  static QCoro::Task<void> cleanupStaleBackupsOnStartupAsync();

  // A backup of an earlier run with the journal beside it: the folder of a
  // document deletion, or the one file of a retired page.
  struct StaleBackup {
    QString folder;
    DocumentDeleteBackupJournal journal;
    // A row still names one of its files.
    bool documentRowExists = false;
  };
  // What earlier runs left in one study-set folder's ".undo".
  struct StaleUndo {
    std::vector<StaleBackup> documents;
    std::vector<StaleBackup> pages;
    // Page backups without a journal (made before there were journals, or
    // a copy a kill cut short): nothing tells whose they are.
    bool hasUnjournaledPages = false;
    // The files the set's rows name, once asked for: page backups without
    // a journal go only when every one of them is in its place, so that
    // none can be a row's last copy.
    std::optional<QSet<QString>> namedFiles;
  };

  // The journaled backups of one study-set folder older than `startedAt`.
  // Raises std::filesystem::filesystem_error.
  static StaleUndo _staleUndoOf(const QString& directory, const QDateTime& startedAt);
  // One study-set folder: settles its stale journaled backups, removes its
  // other backups older than `startedAt` (page backups only as above), then
  // "document_delete", "page_resources" and ".undo" when they are left
  // empty. Links are never followed. Raises std::filesystem::filesystem_error.
  static void _cleanupStudySetUndoDirectory(const QString& directory, const QDateTime& startedAt,
                                            const StaleUndo& stale);
};
