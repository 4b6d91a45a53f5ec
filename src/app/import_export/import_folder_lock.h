#pragma once

#include <QCoroTask>
#include <QLockFile>
#include <QString>

#include <memory>

// Marks a folder as in use by a running import: a lock file named after the
// folder in the imports' temporary folder, held for as long as the object
// lives. A process that dies lets go of its locks however young they are,
// and a live one keeps them however old, so the start-up clean-up takes
// exactly the folders that no running import holds.
class ImportFolderLock {
 public:
  // Where the locks lie: the imports' temporary folder, which also holds
  // their work folders.
  static QCoro::Task<QString> lockFolderAsync();
  // The lock of the folder named `folderName`, or none while a live process
  // holds it. Raises FileSystemError when the lock file cannot be made.
  static std::unique_ptr<ImportFolderLock> tryTake(const QString& lockFolder, const QString& folderName);
  // Whether `fileName` is the lock of some folder, and that folder's name.
  static bool isLockFile(const QString& fileName);
  static QString folderNameOf(const QString& lockFileName);

  // Not yet taken; the lock file goes when the object does.
  explicit ImportFolderLock(const QString& lockPath);

 private:
  QLockFile _file;
};
