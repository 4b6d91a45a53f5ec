#pragma once

#include "services/document_delete_backup_journal.h"

#include <QString>

#include <functional>
#include <optional>

// A backup of study-set files that an undoable edit took away, with its
// journal beside it, and the one rule by which it may go: only once no row
// names its files any more. While one does, its files belong in their
// places, so those still in the backup go back first; one whose place holds
// other bytes keeps the backup. A document deletion keeps its files in a
// folder; a page edit keeps a retired page PDF as one file. Used when a
// command drops its backup and at start-up, after a kill may have stopped
// an edit or its undo between its rows and its files.
class DocumentDeleteBackup {
 public:
  // The backup folder of a document deletion. True when folder and journal
  // are gone afterwards. Never raises.
  static bool settle(const QString& studySetDir, const QString& backupFolder,
                     const DocumentDeleteBackupJournal& journal, bool documentRowExists);
  // A retired page file kept as backupFile, its journal naming its one
  // place. True when file and journal are gone afterwards. Never raises.
  static bool settleFile(const QString& studySetDir, const QString& backupFile,
                         const DocumentDeleteBackupJournal& journal, bool rowExists);

 private:
  // Where the backup holds the file of a place, given relative to the
  // study-set folder; none for a path that leaves the backup.
  using BackupOf = std::function<std::optional<QString>(const QString& relativePath)>;
  static bool _settle(const QString& studySetDir, const QString& backup, const DocumentDeleteBackupJournal& journal,
                      bool rowExists, const BackupOf& backupOf);
  // False when a file stays in the backup: its place holds other bytes, or
  // it cannot move.
  static bool _putFilesBack(const QString& studySetDir, const DocumentDeleteBackupJournal& journal,
                            const BackupOf& backupOf);
};
