#pragma once

#include <QCoroTask>
#include <QString>

// The SHA-256 of a file, computed by streaming it on a worker thread. The
// digest of a file whose path, size and modification time are unchanged
// is remembered, so a file journaled again is not read again.
struct FileDigest {
  QString sha256;
  qint64 sizeBytes = 0;
};

class FileDigestCache {
 public:
  // Raises FileSystemError when the file cannot be read.
  static QCoro::Task<FileDigest> digestOfAsync(QString path);
  // Always read from the file, and not remembered: for a file just written,
  // whose checks must see its bytes.
  static QCoro::Task<FileDigest> freshDigestOfAsync(QString path);
  // Copies on a worker thread, replacing a file at the target.
  static QCoro::Task<void> copyFileAsync(QString source, QString target);
  // The same without waiting for the disk: the copy survives a power loss
  // only once FileSystemFlush has flushed it, so nothing may name it before.
  static QCoro::Task<void> copyFileUnflushedAsync(QString source, QString target);
};
