/*
 * Checks how a file is moved: by rename, with waits and retries while a lock may pass, and by copy
 * and removal when the rename crosses file systems. The scripted file operations supply the rename
 * errors and record the waits, so no real lock or second disk is needed. The fixture writes the
 * source before each test, and move() turns the thrown error into an errno that can be compared.
 */
#include "services/files/file_mover.h"
#include "support/run_task.h"
#include "support/scripted_file_operations.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

// ASSERT_TRUE needs a void function and leaves only this helper, not the calling test. The file is
// closed on return, before anything moves it.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A file that cannot be opened also gives empty bytes, so compare with non-empty content.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FileMoverTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(source, "page"); }

  // The errno of the failed move, or 0.
  int move() {
    try {
      tk::test::run(FileMover::moveAsync(source, target));
      return 0;
    } catch (const FileMoveError& error) {
      return error.code();
    }
  }

  // Must be declared before source and target, whose initializers use it.
  QTemporaryDir dir;
  QString source = dir.filePath("a.pdf");
  QString target = dir.filePath("b.pdf");
  tk::test::InstalledFileOperations files;
};

// The failures are handed to the rename attempts in order; once they run out, the rename goes
// through.
struct RetryCase {
  const char* name;
  std::deque<int> failures;
  int expectedError;
  std::vector<qint64> expectedWaits;
};

class FileMoverRetryTest : public FileMoverTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(FileMoverRetryTest, RetriesOnlyPassingLocksAndWaitsLongerEachTime) {
  files->renameFailures = GetParam().failures;
  EXPECT_EQ(move(), GetParam().expectedError);
  EXPECT_EQ(files->waits, GetParam().expectedWaits);
  // Whatever the outcome, exactly one of the two paths exists afterwards.
  EXPECT_EQ(QFile::exists(target), GetParam().expectedError == 0);
  EXPECT_EQ(QFile::exists(source), GetParam().expectedError != 0);
}

// The wait grows by 80 with each failed attempt, and there are six attempts. Five EAGAIN give
// waits of 80 to 400 and a sixth attempt that succeeds; a sixth EBUSY is thrown without another
// wait. EACCES and EPERM end the move at once, even after a retry.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileMoverRetryTest,
    ::testing::Values(
        RetryCase{"FirstAttempt", {}, 0, {}}, RetryCase{"BusyTwice", {EBUSY, ETXTBSY}, 0, {80, 160}},
        RetryCase{"TryAgainFiveTimes", {EAGAIN, EAGAIN, EAGAIN, EAGAIN, EAGAIN}, 0, {80, 160, 240, 320, 400}},
        RetryCase{"BusySixTimes", {EBUSY, EBUSY, EBUSY, EBUSY, EBUSY, EBUSY}, EBUSY, {80, 160, 240, 320, 400}},
        RetryCase{"AccessDeniedAtOnce", {EACCES}, EACCES, {}},
        RetryCase{"BusyThenDenied", {EBUSY, EPERM}, EPERM, {80}}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain POSIX rename would silently replace the target, so the refusal has to come from the
// mover.
TEST_F(FileMoverTest, NeverReplacesAnExistingFile) {
  writeFile(target, "kept");
  EXPECT_EQ(move(), EEXIST);
  EXPECT_EQ(readFile(target), "kept");
  EXPECT_EQ(readFile(source), "page");
}

TEST_F(FileMoverTest, CopiesAcrossFileSystemsAndRemovesTheSource) {
  files->renameFailures = {EXDEV};
  EXPECT_EQ(move(), 0);
  EXPECT_EQ(readFile(target), "page");
  EXPECT_FALSE(QFile::exists(source));
}

TEST_F(FileMoverTest, AcrossFileSystemsKeepsAnExistingTarget) {
  writeFile(target, "kept");
  files->renameFailures = {EXDEV};
  EXPECT_EQ(move(), EEXIST);
  EXPECT_EQ(readFile(target), "kept");
}

TEST_F(FileMoverTest, AcrossFileSystemsLeavesOneCopyWhenTheSourceStaysLocked) {
  // Each attempt falls back to copying and then cannot remove the locked source, which is retried
  // like any other lock. The copy must be taken back, or the page would end up in both places.
  files->renameFailures = {EXDEV, EXDEV, EXDEV, EXDEV, EXDEV, EXDEV};
  files->lockedPath = source;
  EXPECT_EQ(move(), EBUSY);
  EXPECT_EQ(readFile(source), "page");
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_EQ(files->renames, FileMover::maxAttempts);
}

TEST_F(FileMoverTest, MoveIntoPlaceCreatesTheFolders) {
  target = dir.filePath("x/y/b.pdf");
  tk::test::run(FileMover::moveIntoPlaceAsync(source, target));
  EXPECT_EQ(readFile(target), "page");
}

}  // namespace
