#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The checksum of a study-set package: a chained MD5 over the files of a
// folder. Files are taken in the order of their paths below the folder
// written with "\", whatever the platform, so that a package written on
// one system verifies on another. Only base names enter the chain. The
// digests run on a pool thread and read files as streams.
class MD5Utils {
 public:
  // Raises std::runtime_error "目录不存在: " + root or "文件不存在: " + path.
  static QCoro::Task<QString> calculateDirectoryMD5(QString root, QStringList excludedBaseNames);
  // Exact, case-sensitive comparison.
  static bool verifyMD5(const QString& expected, const QString& actual);
  // The blocking forms the task runs.
  static QString directoryMD5(const QString& root, const QStringList& excludedBaseNames);
  static QString fileMD5(const QString& path);
};
