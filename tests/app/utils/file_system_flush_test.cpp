/*
 * Checks that a batch of files can be flushed to disk as one task, and that a failure names the
 * file at fault.
 */
#include "utils/file_system_flush.h"

#include "support/run_task.h"
#include "support/write_file.h"
#include "utils/file_system_error.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

TEST(FileSystemFlushTest, FlushesABatchNamingAFileMoreThanOnce) {
  QTemporaryDir folder;
  QStringList files;
  for (int i = 0; i < 20; ++i) {
    // Each file gets a folder of its own, so the batch spans twenty directories.
    files << QDir(folder.path()).filePath(QStringLiteral("set%1/resources/f.png").arg(i));
    tk::test::writeFile(files.last(), QByteArray(100, char(i)));
  }
  // The repeated name must not make the batch fail.
  files << files.first();
  EXPECT_NO_THROW(run(FileSystemFlush::flushAsync(files)));
  EXPECT_NO_THROW(run(FileSystemFlush::flushAsync({})));
}

// A file that is gone cannot be on the disk, so nothing may name it.
TEST(FileSystemFlushTest, AFileThatIsGoneFailsTheBatchWithItsPath) {
  QTemporaryDir folder;
  const QString present = QDir(folder.path()).filePath("present.png");
  const QString missing = QDir(folder.path()).filePath("missing.png");
  tk::test::writeFile(present, "x");
  try {
    // The present file comes first, so the reported path must be that of the failing entry, not
    // simply the first.
    run(FileSystemFlush::flushAsync({present, missing}));
    ADD_FAILURE() << "no error";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.path(), missing);
  }
}

}  // namespace
