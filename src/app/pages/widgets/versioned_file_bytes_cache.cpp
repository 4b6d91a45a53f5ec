/*
 * Answers reads of whole files from a shared least-recently-used store and goes to disk on a miss.
 * The version is only part of the key: nothing checks it against the file, so a file changed under
 * an old version still gives the old bytes while cached.
 */
#include "pages/widgets/versioned_file_bytes_cache.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent>

VersionedFileBytesCache& VersionedFileBytesCache::shared() {
  static VersionedFileBytesCache cache;
  return cache;
}

QString VersionedFileBytesCache::cacheKey(const QString& path, qint64 version) {
  return path + QLatin1Char('#') + QString::number(version);
}

std::optional<QByteArray> VersionedFileBytesCache::getCached(const QString& path, qint64 version) {
  auto bytes = _entries.get(cacheKey(path, version));
  if (bytes && bytes->isEmpty()) return std::nullopt;
  return bytes;
}

QCoro::Task<std::optional<QByteArray>> VersionedFileBytesCache::loadAsync(QString path, qint64 version) {
  if (auto cached = getCached(path, version)) co_return cached;
  // The cache is process-wide and outlives every caller.
  auto bytes = co_await QtConcurrent::run([path]() -> std::optional<QByteArray> {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  });
  // An empty file is returned but not stored, so the next call reads it again.
  if (bytes && !bytes->isEmpty()) _entries.set(cacheKey(path, version), *bytes);
  co_return bytes;
}
