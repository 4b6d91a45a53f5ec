/*
 * Settles one backup: files that a row still names go back to their places, then the backup and
 * its journal are deleted. The two public entry points differ only in how they map a journal path
 * to a file in the backup. Both run through _settle, which stops before deleting anything when
 * _putFilesBack returns false.
 */
#include "services/document_delete_backup.h"

#include "services/files/file_operations.h"
#include "toolkit/storage/stored_path.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Lengths are compared before either file is opened, so files of different size cost no read.
// Equal ones are read in pieces of 1 << 20 bytes, which bounds the memory used.
bool sameBytes(const QString& first, const QString& second) {
  QFile a(first);
  QFile b(second);
  if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return false;
  constexpr qint64 chunk = 1 << 20;
  while (!a.atEnd()) {
    if (a.read(chunk) != b.read(chunk)) return false;
  }
  return true;
}

}  // namespace

bool DocumentDeleteBackup::settle(const QString& studySetDir, const QString& backupFolder,
                                  const DocumentDeleteBackupJournal& journal, bool documentRowExists) {
  return _settle(studySetDir, backupFolder, journal, documentRowExists, [&](const QString& relativePath) {
    return tk::StoredPath::resolve(backupFolder, relativePath);
  });
}

bool DocumentDeleteBackup::settleFile(const QString& studySetDir, const QString& backupFile,
                                      const DocumentDeleteBackupJournal& journal, bool rowExists) {
  // The journal's path picks only the place; the copy is the backup file itself.
  return _settle(studySetDir, backupFile, journal, rowExists,
                 [&](const QString&) { return std::optional<QString>(backupFile); });
}

bool DocumentDeleteBackup::_settle(const QString& studySetDir, const QString& backup,
                                   const DocumentDeleteBackupJournal& journal, bool rowExists,
                                   const BackupOf& backupOf) {
  if (rowExists && !_putFilesBack(studySetDir, journal, backupOf)) return false;
  const auto files = FileOperations::current();
  // The backup goes first: a journal left alone names nothing to put back.
  const bool backupGone = QFileInfo(backup).isDir() ? files->removeDirectoryTree(backup) : files->removeFile(backup);
  // The journal stays when the backup could not be removed, so what is left can still be
  // attributed.
  return backupGone && files->removeFile(DocumentDeleteBackupJournal::pathFor(backup));
}

bool DocumentDeleteBackup::_putFilesBack(const QString& studySetDir, const DocumentDeleteBackupJournal& journal,
                                         const BackupOf& backupOf) {
  const auto files = FileOperations::current();
  bool allInPlace = true;
  for (const QString& relativePath : journal.relativePaths) {
    const auto place = tk::StoredPath::resolve(studySetDir, relativePath);
    const auto backup = backupOf(relativePath);
    // The journal is written before the first move, so a listed file may never have reached the
    // backup.
    if (!place || !backup || !files->exists(*backup)) continue;
    // A copy that was put back already leaves the same bytes in both.
    if (files->exists(*place)) {
      if (!sameBytes(*place, *backup)) allInPlace = false;
      continue;
    }
    // Renaming without replacing protects a file that appears at the place after the check above.
    if (!files->makeDirectories(QFileInfo(*place).absolutePath()) || files->renameNoReplace(*backup, *place) != 0)
      allInPlace = false;
  }
  return allInPlace;
}
