/*
 * Turns a path into an existing directory of the effective user with mode 0700. The path is made
 * absolute and cleaned, missing levels are created from the top down, and only the last directory
 * is then opened and judged through its descriptor. Parents that already exist are neither checked
 * nor changed.
 */
#include "toolkit/storage/private_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tk {

namespace {

constexpr mode_t kPrivateMode = 0700;

[[noreturn]] void fail(const QString& path, const char* reason, int error = 0) {
  std::string message = "private directory " + QDir::toNativeSeparators(path).toStdString() + " " + reason;
  if (error != 0) message += ": " + std::string(std::strerror(error));
  throw PrivateDirectoryError(message);
}

void createMissing(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  // EEXIST also covers a file or a link at this path; checkAndTighten sorts those out afterwards.
  if (::mkdir(native.constData(), kPrivateMode) == 0 || errno == EEXIST) return;
  if (errno != ENOENT) fail(path, "cannot be created", errno);
  const QString parent = QFileInfo(path).absolutePath();
  // The root is its own parent, so the recursion ends here.
  if (parent == path) fail(path, "cannot be created", ENOENT);
  createMissing(parent);
  // Another process may have made the directory since the first attempt, so EEXIST counts as
  // success here too.
  if (::mkdir(native.constData(), kPrivateMode) != 0 && errno != EEXIST) fail(path, "cannot be created", errno);
}

// Checks through an open descriptor so that the path cannot be swapped for
// a link between the test and the repair.
void checkAndTighten(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) fail(path, "is a symbolic link");
    if (errno == ENOTDIR) fail(path, "is not a directory");
    fail(path, "cannot be opened", errno);
  }
  struct stat status {};
  const bool ok = ::fstat(fd, &status) == 0;
  const int statError = errno;
  auto closeAndFail = [&](const char* reason, int error) {
    ::close(fd);
    fail(path, reason, error);
  };
  if (!ok) closeAndFail("cannot be examined", statError);
  if (status.st_uid != ::geteuid()) closeAndFail("belongs to another user", 0);
  // The mask takes in the setuid, setgid and sticky bits, so 02700 is reset to 0700 just as 0755
  // is.
  if ((status.st_mode & 07777) != kPrivateMode && ::fchmod(fd, kPrivateMode) != 0) {
    closeAndFail("cannot be made private", errno);
  }
  ::close(fd);
}

}  // namespace

QString PrivateDirectory::ensure(const QString& path) {
  const QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
  createMissing(cleaned);
  checkAndTighten(cleaned);
  return cleaned;
}

}  // namespace tk
