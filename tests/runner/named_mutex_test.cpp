/*
 * Checks a lock file that marks a running program. Several instances can hold it at once, and the
 * last one to let go removes it. The tests watch both isHeld and the file itself, in a temporary
 * folder of their own.
 */
#include "runner/named_mutex.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class NamedMutexTest : public ::testing::Test {
 protected:
  QString path() const { return _directory.filePath("instance.lock"); }
  bool marked() const { return QFile::exists(path()); }

  QTemporaryDir _directory;
};

TEST_F(NamedMutexTest, TheFileExistsWhileAnyInstanceHoldsIt) {
  // Optionals let the test end each instance at a chosen moment instead of at the end of the
  // scope.
  std::optional<NamedMutex> first(std::in_place, path());
  std::optional<NamedMutex> second(std::in_place, path());
  EXPECT_TRUE(first->isHeld());
  EXPECT_TRUE(second->isHeld());
  first.reset();
  EXPECT_TRUE(marked()) << "the second instance still runs";
  second.reset();
  EXPECT_FALSE(marked());
}

TEST_F(NamedMutexTest, TakesOverAFileThatAKilledInstanceLeft) {
  QFile left(path());
  ASSERT_TRUE(left.open(QIODevice::WriteOnly));
  // The content left behind does not matter; nobody has the file locked, so it can be taken over.
  left.write("12345\nvorazo\nhost\n");
  left.close();
  {
    const NamedMutex mutex(path());
    EXPECT_TRUE(mutex.isHeld());
  }
  EXPECT_FALSE(marked());
}

TEST_F(NamedMutexTest, AFileLockedForItselfByAnotherProgramIsNotWaitedFor) {
  // flock belongs to the open file description, so this separate descriptor conflicts with the
  // mutex as another process would. It stays open until the checks are done, because closing it
  // releases the lock.
  const int other = ::open(QFile::encodeName(path()).constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  {
    const NamedMutex mutex(path());
    EXPECT_FALSE(mutex.isHeld());
  }
  EXPECT_TRUE(marked()) << "the other program's file stays";
  ::close(other);
}

TEST_F(NamedMutexTest, AFileThatCannotBeMadeLeavesItUnheld) {
  const NamedMutex mutex(_directory.filePath("missing/instance.lock"));
  EXPECT_FALSE(mutex.isHeld());
}

TEST_F(NamedMutexTest, AnInstanceStartedAfterTheLastLetGoMakesTheFileAgain) {
  std::make_unique<NamedMutex>(path()).reset();
  const NamedMutex next(path());
  EXPECT_TRUE(next.isHeld());
  EXPECT_TRUE(marked());
}

}  // namespace
