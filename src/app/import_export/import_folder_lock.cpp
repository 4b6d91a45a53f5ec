#include "import_export/import_folder_lock.h"

#include "base/app_paths.h"
#include "utils/file_system_error.h"

namespace {

const QString kLockSuffix = QStringLiteral(".lock");

}  // namespace

QCoro::Task<QString> ImportFolderLock::lockFolderAsync() {
  co_return co_await AppPaths::temporaryDirectoryAsync(QStringLiteral("study_set_package"));
}

std::unique_ptr<ImportFolderLock> ImportFolderLock::tryTake(const QString& lockFolder, const QString& folderName) {
  const QString path = lockFolder + QLatin1Char('/') + folderName + kLockSuffix;
  auto lock = std::make_unique<ImportFolderLock>(path);
  if (lock->_file.tryLock(0)) return lock;
  // The lock file's owner holds it open and locked by the system, which
  // lets go when the owner dies: one killed before it wrote its name into
  // the file is found out too. A live owner's lock is never removed.
  if (lock->_file.removeStaleLockFile() && lock->_file.tryLock(0)) return lock;
  if (lock->_file.error() != QLockFile::LockFailedError) {
    throw FileSystemError(QStringLiteral("无法创建导入锁文件"), path);
  }
  return nullptr;
}

bool ImportFolderLock::isLockFile(const QString& fileName) {
  return fileName.endsWith(kLockSuffix) && fileName.size() > kLockSuffix.size();
}

QString ImportFolderLock::folderNameOf(const QString& lockFileName) {
  return lockFileName.chopped(kLockSuffix.size());
}

ImportFolderLock::ImportFolderLock(const QString& lockPath) : _file(lockPath) {
  // A lock is stale only when its process is gone: an import may run for
  // minutes, and age alone would hand its folders to the clean-up.
  _file.setStaleLockTime(0);
}
