/*
 * Hashes and copies files on worker threads. A digest lookup compares the file's size and
 * modification time with a remembered entry and streams the file only when they differ; the fresh
 * variant goes straight to the streaming. The remembered entries are shared by the whole process
 * and guarded by one mutex, which is not held while a file is read. Failures leave the helpers as
 * FileSystemError.
 */
#include "services/sync/file_digest_cache.h"

#include "toolkit/async/off_loop.h"
#include "toolkit/crypto/open_ssl_functions.h"
#include "utils/file_system_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTemporaryFile>

#include <memory>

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

// To be touched only with digestMutex held. The key is the path as given, so two spellings of one
// file have two entries.
QHash<QString, DigestEntry>& digests() {
  static QHash<QString, DigestEntry> entries;
  return entries;
}

// Large reads and OpenSSL's SHA-256, which uses the processor's SHA
// instructions: hashing a downloaded blob costs about what sha256sum does.
constexpr qint64 kReadBytes = 1024 * 1024;

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// A file of 2.5 MiB is hashed in pieces of at most 1 MiB, so memory use does not grow with the
// file. The digest comes back as 64 lowercase hex digits. An OpenSSL failure is reported like an
// unreadable file.
FileDigest streamDigest(const QString& path) {
  const auto unreadable = [&path] { return FileSystemError(QStringLiteral("文件无法读取"), path); };
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) throw unreadable();
  const tk::OpenSslFunctions& ssl = tk::openSsl();
  // Owned by a smart pointer, so the throws below free the context too.
  const DigestContext context(ssl.EVP_MD_CTX_new(), ssl.EVP_MD_CTX_free);
  if (!context || ssl.EVP_DigestInit_ex(context.get(), ssl.EVP_sha256(), nullptr) != 1) throw unreadable();
  QByteArray buffer(kReadBytes, Qt::Uninitialized);
  qint64 total = 0;
  while (true) {
    const qint64 read = file.read(buffer.data(), kReadBytes);
    if (read == 0) break;
    if (read < 0 || ssl.EVP_DigestUpdate(context.get(), buffer.constData(), size_t(read)) != 1) throw unreadable();
    // Counted from the bytes hashed, so size and digest describe the same content.
    total += read;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (ssl.EVP_DigestFinal_ex(context.get(), digest, &length) != 1) throw unreadable();
  return {QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex()), total};
}

FileDigest hashFile(const QString& path) {
  const QFileInfo info(path);
  // Taken before the read: if the file changes during hashing, the entry keeps the older time and
  // the next lookup reads the file again.
  const qint64 modified = info.lastModified().toMSecsSinceEpoch();
  {
    QMutexLocker lock(&digestMutex());
    const auto it = digests().constFind(path);
    if (it != digests().constEnd() && it->sizeBytes == info.size() && it->modifiedMs == modified) {
      return {it->sha256, it->sizeBytes};
    }
  }
  const FileDigest digest = streamDigest(path);
  // The lock was released for the read, so two workers may hash the same path at once; the later
  // insert replaces the earlier.
  QMutexLocker lock(&digestMutex());
  digests().insert(path, {digest.sizeBytes, modified, digest.sha256});
  return digest;
}

void copyReplacing(const QString& source, const QString& target) {
  QDir().mkpath(QFileInfo(target).absolutePath());
  // QFile::copy refuses to overwrite an existing file.
  if (QFile::exists(target)) QFile::remove(target);
  if (!QFile::copy(source, target)) throw FileSystemError(QStringLiteral("文件无法复制"), target);
}

// Written under a temporary name and then renamed, so the target never
// holds a part of the copy; QFile::copy also waits for the disk.
void copyReplacingUnflushed(const QString& source, const QString& target) {
  const auto failed = [&target] { return FileSystemError(QStringLiteral("文件无法复制"), target); };
  QDir().mkpath(QFileInfo(target).absolutePath());
  QFile in(source);
  // Created in the target's own folder, so that the rename stays within one file system. Until the
  // rename succeeds, a throw makes the destructor delete it.
  QTemporaryFile out(QFileInfo(target).absolutePath() + QStringLiteral("/qt_temp.XXXXXX"));
  if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !out.open()) throw failed();
  QByteArray buffer(kReadBytes, Qt::Uninitialized);
  while (true) {
    const qint64 read = in.read(buffer.data(), kReadBytes);
    if (read == 0) break;
    // A short write counts as a failure, as on a full disk.
    if (read < 0 || out.write(buffer.constData(), read) != read) throw failed();
  }
  // Hands Qt's buffer to the system, so that a late write error shows before the old target is
  // removed.
  if (!out.flush()) throw failed();
  // A temporary file is created for its owner alone; the copy takes the source's permissions
  // instead.
  out.setPermissions(in.permissions());
  // QFile's rename does not replace an existing file either.
  if (QFile::exists(target)) QFile::remove(target);
  if (!out.rename(target)) throw failed();
  // Renamed, the file is no longer temporary.
  out.setAutoRemove(false);
}

}  // namespace

// Through offLoop, so that a FileSystemError reaches the caller as itself.
QCoro::Task<FileDigest> FileDigestCache::digestOfAsync(QString path) {
  co_return co_await tk::offLoop([path] { return hashFile(path); });
}

QCoro::Task<FileDigest> FileDigestCache::freshDigestOfAsync(QString path) {
  // Neither reads nor updates the remembered entries.
  co_return co_await tk::offLoop([path] { return streamDigest(path); });
}

QCoro::Task<void> FileDigestCache::copyFileAsync(QString source, QString target) {
  co_await tk::offLoop([source, target] { copyReplacing(source, target); });
}

QCoro::Task<void> FileDigestCache::copyFileUnflushedAsync(QString source, QString target) {
  co_await tk::offLoop([source, target] { copyReplacingUnflushed(source, target); });
}
