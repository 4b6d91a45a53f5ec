/*
 * Derives the backup paths and the journal of a deletion from the snapshot's fields.
 */
#include "pages/command/document_delete_snapshot.h"

#include <QDir>

QString DocumentDeleteSnapshot::backupFolder() const {
  return QDir(studySetDir).filePath(QStringLiteral(".undo/document_delete/") + id);
}

QString DocumentDeleteSnapshot::backupPathOf(const DocumentDeleteFileBackup& backup) const {
  // With id x, the relative path notes/a.pdf becomes .undo/document_delete/x/notes/a.pdf inside
  // studySetDir.
  return QDir(backupFolder()).filePath(backup.relativePath);
}

DocumentDeleteBackupJournal DocumentDeleteSnapshot::journal() const {
  DocumentDeleteBackupJournal journal{.studySetId = document.studysetId, .filePathName = document.filePathName};
  for (const auto& backup : fileBackups) journal.relativePaths << backup.relativePath;
  return journal;
}
