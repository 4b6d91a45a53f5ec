#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

// Removes the backups that undoable document deletions of earlier runs left
// in ".undo/document_delete" of each study-set folder: undo history does not
// outlive a run. Started once at start-up without being awaited.
class DocumentDeleteCleanupService {
 public:
  // Never raises. Backups made after the clean-up started are kept, so a
  // deletion of this run stays undoable.
  static QCoro::Task<void> cleanupStaleBackupsOnStartupAsync();

  // One study-set folder: its deletion backups older than `startedAt`,
  // then "document_delete" and ".undo" when they are left empty. Links are
  // never followed. Raises std::filesystem::filesystem_error.
  static void _cleanupStudySetUndoDirectory(const QString& directory, const QDateTime& startedAt);
};
