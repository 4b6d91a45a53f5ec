#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

#include "folira/drawpath/lru_cache.h"

// The bytes of image files by path and version, for the whole run: the 96
// latest keys, whatever their size. Only non-empty bytes are kept.
class VersionedFileBytesCache {
 public:
  static constexpr std::size_t capacity = 96;

  static VersionedFileBytesCache& shared();

  static QString cacheKey(const QString& path, qint64 version);
  // A hit makes the entry the newest.
  std::optional<QByteArray> getCached(const QString& path, qint64 version);
  // The cached bytes, else the file's (read off the UI thread; stored when
  // not empty); none when no file is there.
  QCoro::Task<std::optional<QByteArray>> loadAsync(QString path, qint64 version);

 private:
  LruCache<QString, QByteArray> _entries{capacity};
};
