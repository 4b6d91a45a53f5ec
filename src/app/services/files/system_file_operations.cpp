/*
 * Carries out the file operations on the local disk through Qt, with direct system calls where a
 * rename must not overwrite. Outside Windows that rename tries renameat2 first and falls back to a
 * hard link plus unlink.
 */
#include "services/files/system_file_operations.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// A hard link cannot replace its target; dropping the old name then
// completes the move. For file systems without renameat2 support.
int linkThenUnlink(const QByteArray& from, const QByteArray& to) {
  if (::link(from.constData(), to.constData()) != 0) return errno;
  if (::unlink(from.constData()) != 0) {
    // The second unlink may overwrite errno, so the value is saved first. Removing the new link
    // leaves the file under its old name only.
    const int error = errno;
    ::unlink(to.constData());
    return error;
  }
  return 0;
}
#endif

}  // namespace

int SystemFileOperations::renameNoReplace(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
  // MoveFileEx without MOVEFILE_REPLACE_EXISTING, which QFile::rename uses,
  // never replaces a file.
  if (QFileInfo::exists(to)) return EEXIST;
  return QFile::rename(from, to) ? 0 : EACCES;
#else
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return 0;
  // These two codes mean that the file system or the kernel does not support the call. Others,
  // such as EEXIST or EXDEV, are real answers and go to the caller; FileMover reacts to EXDEV by
  // copying.
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  return linkThenUnlink(source, target);
#endif
}

bool SystemFileOperations::copyFile(const QString& from, const QString& to) { return QFile::copy(from, to); }

bool SystemFileOperations::removeFile(const QString& path) { return QFile::remove(path) || !QFileInfo::exists(path); }

bool SystemFileOperations::exists(const QString& path) { return QFileInfo::exists(path); }

bool SystemFileOperations::makeDirectories(const QString& path) { return QDir().mkpath(path); }

bool SystemFileOperations::removeDirectoryTree(const QString& path) {
  QDir directory(path);
  return !directory.exists() || directory.removeRecursively();
}

bool SystemFileOperations::writeFileAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and renames it in commit(). After a short write commit()
  // is skipped, and the old bytes stay.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QCoro::Task<void> SystemFileOperations::waitAsync(std::chrono::milliseconds duration) {
  // Suspends only this coroutine; the thread's event loop goes on.
  co_await QCoro::sleepFor(duration);
}
