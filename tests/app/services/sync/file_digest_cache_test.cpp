#include "services/sync/file_digest_cache.h"

#include "support/run_task.h"
#include "support/write_file.h"
#include "utils/file_system_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

TEST(FileDigestCacheTest, TheDigestCoversEveryByteAcrossReadBoundaries) {
  QTemporaryDir folder;
  constexpr qsizetype kMiB = 1024 * 1024;
  for (const qsizetype size : {qsizetype(0), qsizetype(3), kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 7}) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 31 + i / 4093) & 0xff);
    const QString path = QDir(folder.path()).filePath(QStringLiteral("f%1").arg(size));
    tk::test::writeFile(path, bytes);
    const QString expected = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    for (const FileDigest& digest :
         {run(FileDigestCache::freshDigestOfAsync(path)), run(FileDigestCache::digestOfAsync(path))}) {
      EXPECT_EQ(digest.sha256, expected) << size;
      EXPECT_EQ(digest.sizeBytes, size);
    }
  }
  tk::test::writeFile(QDir(folder.path()).filePath("abc"), "abc");
  EXPECT_EQ(run(FileDigestCache::freshDigestOfAsync(QDir(folder.path()).filePath("abc"))).sha256,
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileDigestCacheTest, AFileThatCannotBeReadFailsWithItsPath) {
  QTemporaryDir folder;
  for (const QString& path : {QDir(folder.path()).filePath("missing"), folder.path()}) {
    try {
      run(FileDigestCache::freshDigestOfAsync(path));
      ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const FileSystemError& error) {
      EXPECT_EQ(error.path(), path);
    }
  }
}

}  // namespace
