#include "services/sync/file_digest_cache.h"

#include "toolkit/async/take_result.h"
#include "utils/file_system_error.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QtConcurrent>

namespace {

struct DigestEntry {
  qint64 sizeBytes = 0;
  qint64 modifiedMs = 0;
  QString sha256;
};

QMutex& digestMutex() {
  static QMutex mutex;
  return mutex;
}

QHash<QString, DigestEntry>& digests() {
  static QHash<QString, DigestEntry> entries;
  return entries;
}

FileDigest streamDigest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("文件无法读取"), path);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) throw FileSystemError(QStringLiteral("文件无法读取"), path);
  return {QString::fromLatin1(hash.result().toHex()), file.size()};
}

FileDigest hashFile(const QString& path) {
  const QFileInfo info(path);
  const qint64 modified = info.lastModified().toMSecsSinceEpoch();
  {
    QMutexLocker lock(&digestMutex());
    const auto it = digests().constFind(path);
    if (it != digests().constEnd() && it->sizeBytes == info.size() && it->modifiedMs == modified) {
      return {it->sha256, it->sizeBytes};
    }
  }
  const FileDigest digest = streamDigest(path);
  QMutexLocker lock(&digestMutex());
  digests().insert(path, {digest.sizeBytes, modified, digest.sha256});
  return digest;
}

void copyReplacing(const QString& source, const QString& target) {
  QDir().mkpath(QFileInfo(target).absolutePath());
  if (QFile::exists(target)) QFile::remove(target);
  if (!QFile::copy(source, target)) throw FileSystemError(QStringLiteral("文件无法复制"), target);
}

}  // namespace

QCoro::Task<FileDigest> FileDigestCache::digestOfAsync(QString path) {
  co_return co_await tk::takeResult(QtConcurrent::run(hashFile, path));
}

QCoro::Task<FileDigest> FileDigestCache::freshDigestOfAsync(QString path) {
  co_return co_await tk::takeResult(QtConcurrent::run(streamDigest, path));
}

QCoro::Task<void> FileDigestCache::copyFileAsync(QString source, QString target) {
  co_await QtConcurrent::run(copyReplacing, source, target);
}
