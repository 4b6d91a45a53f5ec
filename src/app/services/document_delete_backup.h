#pragma once

#include "services/document_delete_backup_journal.h"

#include <QString>

// The backup folder of one undoable document deletion, with its journal
// beside it, and the one rule by which it may go: only once its document
// row is gone. While the row exists its files belong in their places, so
// those still in the backup go back first; one whose place is taken keeps
// the backup. Used when a command drops its backup and at start-up, after
// a kill may have stopped a deletion or a restore between its rows and
// its files.
class DocumentDeleteBackup {
 public:
  // True when folder and journal are gone afterwards. Never raises.
  static bool settle(const QString& studySetDir, const QString& backupFolder,
                     const DocumentDeleteBackupJournal& journal, bool documentRowExists);

 private:
  // False when a file stays in the backup: its place is taken, or it
  // cannot move.
  static bool _putFilesBack(const QString& studySetDir, const QString& backupFolder,
                            const DocumentDeleteBackupJournal& journal);
};
