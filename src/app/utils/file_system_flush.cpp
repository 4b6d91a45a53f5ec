/*
 * Forces files that are already written onto the disk by opening each one again and flushing its
 * handle. flushAsync runs this on the disk workers, waits for all files and only then reports a
 * failure.
 */
#include "utils/file_system_flush.h"

#include "utils/disk_workers.h"
#include "utils/file_system_error.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentMap>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <vector>

namespace {

struct FileFlush {
  QString file;
  bool done = false;
};

bool flushed(const QString& file) {
  QFile handle(file);
#ifdef Q_OS_WIN
  // _commit needs a handle with write access, so reading alone is not enough here.
  return handle.open(QIODevice::ReadWrite) && ::_commit(handle.handle()) == 0;
#else
  return handle.open(QIODevice::ReadOnly) && ::fdatasync(handle.handle()) == 0;
#endif
}

}  // namespace

QCoro::Task<void> FileSystemFlush::flushAsync(QStringList files) {
  files.removeDuplicates();
  std::vector<FileFlush> flushes;
  for (QString& file : files) flushes.push_back({std::move(file)});
  // Each worker writes only its own element, and the vector must not grow or shrink until the wait
  // is over.
  co_await QtConcurrent::map(&DiskWorkers::pool(), flushes, [](FileFlush& flush) { flush.done = flushed(flush.file); });
  const auto failed = std::find_if(flushes.begin(), flushes.end(), [](const FileFlush& flush) { return !flush.done; });
  if (failed != flushes.end()) throw FileSystemError(QStringLiteral("文件无法写入磁盘"), failed->file);
}
