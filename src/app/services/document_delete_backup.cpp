#include "services/document_delete_backup.h"

#include "services/files/file_operations.h"
#include "toolkit/storage/stored_path.h"

#include <QFileInfo>

bool DocumentDeleteBackup::settle(const QString& studySetDir, const QString& backupFolder,
                                  const DocumentDeleteBackupJournal& journal, bool documentRowExists) {
  if (documentRowExists && !_putFilesBack(studySetDir, backupFolder, journal)) return false;
  const auto files = FileOperations::current();
  // The folder goes first: a journal left alone names nothing to put back.
  return files->removeDirectoryTree(backupFolder) &&
         files->removeFile(DocumentDeleteBackupJournal::pathFor(backupFolder));
}

bool DocumentDeleteBackup::_putFilesBack(const QString& studySetDir, const QString& backupFolder,
                                         const DocumentDeleteBackupJournal& journal) {
  const auto files = FileOperations::current();
  bool allInPlace = true;
  for (const QString& relativePath : journal.relativePaths) {
    const auto place = tk::StoredPath::resolve(studySetDir, relativePath);
    const auto backup = tk::StoredPath::resolve(backupFolder, relativePath);
    if (!place || !backup || !files->exists(*backup)) continue;
    if (files->exists(*place) || !files->makeDirectories(QFileInfo(*place).absolutePath()) ||
        files->renameNoReplace(*backup, *place) != 0) {
      allInPlace = false;
    }
  }
  return allInPlace;
}
