/*
 * Checks file digests and the copy that skips flushing, using real files in temporary folders.
 * Digests are compared with hashes of the same bytes held in memory, for both the fresh and the
 * ordinary lookup. Copies are judged by the target's bytes, its mode and what else lies in its
 * folder, and failures by the path their FileSystemError carries.
 */
#include "services/sync/file_digest_cache.h"

#include "support/run_task.h"
#include "support/write_file.h"
#include "utils/file_system_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using tk::test::run;

TEST(FileDigestCacheTest, TheDigestCoversEveryByteAcrossReadBoundaries) {
  QTemporaryDir folder;
  constexpr qsizetype kMiB = 1024 * 1024;
  // Covers an empty file and sizes just below, at and above 1 MiB, where a reader working in
  // blocks could lose or repeat bytes.
  for (const qsizetype size : {qsizetype(0), qsizetype(3), kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 7}) {
    QByteArray bytes(size, Qt::Uninitialized);
    // i * 31 alone repeats every 256 bytes. Adding i / 4093 shifts the pattern by one every 4093
    // bytes (byte 4093 is 164, not 163), so swapped or repeated blocks change the digest.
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
  // A widely known SHA-256 value, which checks the result without relying on Qt's hash as the loop
  // above does.
  EXPECT_EQ(run(FileDigestCache::freshDigestOfAsync(QDir(folder.path()).filePath("abc"))).sha256,
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileDigestCacheTest, AFileThatCannotBeReadFailsWithItsPath) {
  QTemporaryDir folder;
  // A folder exists but has no bytes to read, so it must fail just like a missing file.
  for (const QString& path : {QDir(folder.path()).filePath("missing"), folder.path()}) {
    try {
      run(FileDigestCache::freshDigestOfAsync(path));
      ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const FileSystemError& error) {
      EXPECT_EQ(error.path(), path);
    }
  }
}

// Hidden and system entries are listed too, so a temporary file left by a copy would show up.
QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Gives empty bytes for a file that cannot be opened, so with an empty source only the folder
// listing proves that the target exists.
QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The copy replaces whatever the target held, takes the source's mode and
// leaves no temporary file beside it.
TEST(FileDigestCacheTest, ACopyWithoutFlushReplacesTheTargetWithTheSourceAlone) {
  struct Case {
    const char* name;
    QByteArray source;
    std::optional<QByteArray> target;
    QFile::Permissions mode;
  };
  const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
  const std::vector<Case> cases = {
      {"new target", QByteArray(3 * 1024 * 1024 + 5, 'a'), std::nullopt, owner | QFile::ReadGroup | QFile::ReadOther},
      {"longer target", "abc", QByteArray(4096, 'z'), owner},
      {"empty source", "", "old", owner},
  };
  for (const auto& testCase : cases) {
    QTemporaryDir folder;
    const QString source = QDir(folder.path()).filePath("source.png");
    // In the first case nothing has created resources/usage, so the copy must make the folders
    // itself.
    const QString target = QDir(folder.path()).filePath("resources/usage/target.png");
    tk::test::writeFile(source, testCase.source);
    QFile::setPermissions(source, testCase.mode);
    if (testCase.target) tk::test::writeFile(target, *testCase.target);
    run(FileDigestCache::copyFileUnflushedAsync(source, target));
    EXPECT_EQ(bytesOf(target), testCase.source) << testCase.name;
    // The mask drops Qt's Owner bits and keeps User, Group and Other: 0x6644 in the first case is
    // compared as 0x0644.
    EXPECT_EQ(QFile::permissions(target) & 0x0fff, testCase.mode & 0x0fff) << testCase.name;
    EXPECT_EQ(entriesOf(QFileInfo(target).path()), QStringList{"target.png"}) << testCase.name;
  }
}

TEST(FileDigestCacheTest, ACopyWithoutFlushOfAMissingSourceFailsAndLeavesTheTarget) {
  QTemporaryDir folder;
  const QString target = QDir(folder.path()).filePath("resources/target.png");
  tk::test::writeFile(target, "kept");
  try {
    run(FileDigestCache::copyFileUnflushedAsync(QDir(folder.path()).filePath("missing.png"), target));
    ADD_FAILURE() << "no error";
  } catch (const FileSystemError& error) {
    // The error names the target, although it is the source that is missing.
    EXPECT_EQ(error.path(), target);
  }
  EXPECT_EQ(bytesOf(target), "kept");
  EXPECT_EQ(entriesOf(QFileInfo(target).path()), QStringList{"target.png"});
}

}  // namespace
