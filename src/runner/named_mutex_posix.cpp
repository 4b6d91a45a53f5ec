#include "runner/named_mutex.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool pathNamesFile(const QByteArray& path, int descriptor) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(descriptor, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// The file at path, open and locked shared; -1 when that fails. Never
// waits: a program that holds the file for itself (an older build locked it
// so) marks the running instance already. The last holder of another
// instance may remove the file between its opening here and its lock: a
// removed file marks nothing, so it is made anew.
int holdShared(const QByteArray& path) {
  constexpr int attempts = 3;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) return -1;
    if (::flock(descriptor, LOCK_SH | LOCK_NB) == 0 && pathNamesFile(path, descriptor)) return descriptor;
    ::close(descriptor);
  }
  return -1;
}

}  // namespace

NamedMutex::NamedMutex(const QString& path) : _path(QFile::encodeName(path)), _descriptor(holdShared(_path)) {}

NamedMutex::~NamedMutex() {
  if (_descriptor < 0) return;
  // Only the last holder gets the file to itself.
  if (::flock(_descriptor, LOCK_EX | LOCK_NB) == 0) ::unlink(_path.constData());
  ::close(_descriptor);
}
