#pragma once

// The local file system with renames that fail as scripted and waits that
// only take note of their length; installed for the life of the object.
#include "services/files/system_file_operations.h"

#include <deque>
#include <vector>

namespace tk::test {

class ScriptedFileOperations : public SystemFileOperations {
 public:
  int renameNoReplace(const QString& from, const QString& to) override {
    ++renames;
    if (from == deniedSource) return EACCES;
    if (!renameFailures.empty()) {
      const int error = renameFailures.front();
      renameFailures.pop_front();
      return error;
    }
    return SystemFileOperations::renameNoReplace(from, to);
  }
  bool removeFile(const QString& path) override {
    return path == lockedPath ? false : SystemFileOperations::removeFile(path);
  }
  QCoro::Task<void> waitAsync(std::chrono::milliseconds duration) override {
    waits.push_back(duration.count());
    co_return;
  }

  // errno values the next renames answer before the real ones run.
  std::deque<int> renameFailures;
  // A file whose renames are always denied.
  QString deniedSource;
  // A file that cannot be removed, as if another process held it open.
  QString lockedPath;
  int renames = 0;
  std::vector<qint64> waits;
};

class InstalledFileOperations {
 public:
  InstalledFileOperations() : fake(std::make_shared<ScriptedFileOperations>()) {
    previous = FileOperations::install(fake);
  }
  ~InstalledFileOperations() { FileOperations::install(previous); }
  ScriptedFileOperations* operator->() const { return fake.get(); }

  std::shared_ptr<ScriptedFileOperations> fake;

 private:
  std::shared_ptr<FileOperations> previous;
};

}  // namespace tk::test
