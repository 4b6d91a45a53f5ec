#pragma once

#include <QCoroTask>
#include <QStringList>

// Puts files written without a flush of their own on the disk, several at
// a time on the disk workers: the disk takes a batch of new files in about
// the time of a few flushes rather than one per file. Only these files are
// waited for, not whatever else the file system holds unwritten.
class FileSystemFlush {
 public:
  // Raises FileSystemError naming a file that did not flush.
  static QCoro::Task<void> flushAsync(QStringList files);
};
