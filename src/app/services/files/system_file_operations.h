#pragma once

#include "services/files/file_operations.h"

// The local file system. Renames refuse to replace an existing file also
// where the platform's plain rename would.
class SystemFileOperations : public FileOperations {
 public:
  int renameNoReplace(const QString& from, const QString& to) override;
  bool copyFile(const QString& from, const QString& to) override;
  bool removeFile(const QString& path) override;
  bool exists(const QString& path) override;
  bool makeDirectories(const QString& path) override;
  bool removeDirectoryTree(const QString& path) override;
  bool writeFileAtomically(const QString& path, const QByteArray& bytes) override;
  QCoro::Task<void> waitAsync(std::chrono::milliseconds duration) override;
};
