#pragma once

#include <QString>

#include <stdexcept>

// A file operation that failed, such as a staged copy that is missing; the
// path names the file it was about.
class FileSystemError : public std::runtime_error {
 public:
  FileSystemError(const QString& message, QString path)
      : std::runtime_error((message + QStringLiteral(": ") + path).toStdString()), _path(std::move(path)) {}
  const QString& path() const { return _path; }

 private:
  QString _path;
};
