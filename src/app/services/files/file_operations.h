#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

// The file-system calls through which study-set files are moved, backed up
// and put back. One instance serves the process; tests install their own to
// simulate locked files and moves across file systems.
class FileOperations {
 public:
  virtual ~FileOperations() = default;

  // Renames without ever replacing a file at `to`; 0 on success, else the
  // errno of the failure (EEXIST when `to` is taken).
  virtual int renameNoReplace(const QString& from, const QString& to) = 0;
  // Copies the bytes; false when `to` exists or the copy fails.
  virtual bool copyFile(const QString& from, const QString& to) = 0;
  // True when the file is gone afterwards, also when it never existed.
  virtual bool removeFile(const QString& path) = 0;
  virtual bool exists(const QString& path) = 0;
  // Creates the folder with all missing ancestors; true when it exists.
  virtual bool makeDirectories(const QString& path) = 0;
  // Deletes a folder with everything in it; true when it is gone.
  virtual bool removeDirectoryTree(const QString& path) = 0;
  // Replaces the file's bytes at once: a reader sees the old or the new
  // bytes, never a part. The folder must exist.
  virtual bool writeFileAtomically(const QString& path, const QByteArray& bytes) = 0;
  virtual QCoro::Task<void> waitAsync(std::chrono::milliseconds duration) = 0;

  static std::shared_ptr<FileOperations> current();
  // Returns the previous instance; null puts the system's back.
  static std::shared_ptr<FileOperations> install(std::shared_ptr<FileOperations> operations);
};
