/*
 * Deletes a tree depth first: deleteAt() removes one entry, and for a directory calls
 * deleteEntriesOf(), which calls deleteAt() for each name inside. Names are resolved against the
 * open parent's descriptor, and failures are carried up as false without stopping the rest.
 */
#include "runner/delete_path_recursively.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

bool deleteAt(int parentFd, const std::string& name);

// Names are gathered before anything is deleted, as readdir() leaves open what it returns for a
// directory that changes meanwhile.
std::vector<std::string> entryNames(DIR* directory) {
  std::vector<std::string> names;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

// Empties the directory through its descriptor, so that a link swapped in
// for one of its entries meanwhile is removed rather than followed.
bool deleteEntriesOf(int parentFd, const std::string& name) {
  const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return isMissing(errno);
  struct stat status {};
  // Removing entries takes write and search permission on their directory: 0500 becomes 0700.
  if (fstat(fd, &status) == 0 && (status.st_mode & S_IRWXU) != S_IRWXU) {
    fchmod(fd, status.st_mode | S_IRWXU);
  }
  // On success the stream owns fd and closedir() closes it; only the failure path closes it
  // directly.
  DIR* directory = fdopendir(fd);
  if (directory == nullptr) {
    close(fd);
    return false;
  }
  bool allDeleted = true;
  for (const std::string& entry : entryNames(directory)) {
    if (!deleteAt(dirfd(directory), entry)) allDeleted = false;
  }
  closedir(directory);
  return allDeleted;
}

bool deleteAt(int parentFd, const std::string& name) {
  struct stat status {};
  // Without following, a link to a directory is no directory here and is simply unlinked.
  if (fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return isMissing(errno);
  if (!S_ISDIR(status.st_mode)) return unlinkat(parentFd, name.c_str(), 0) == 0 || isMissing(errno);
  const bool entriesDeleted = deleteEntriesOf(parentFd, name);
  const bool removed = unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || isMissing(errno);
  return entriesDeleted && removed;
}

}  // namespace

bool DeletePathRecursively(const QString& path) {
  if (path.isEmpty()) return false;
  return deleteAt(AT_FDCWD, path.toStdString());
}
