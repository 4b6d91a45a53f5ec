/*
 * Replaces a file through QSaveFile, which keeps the old content until the commit succeeds.
 */
#include "pages/command/replace_file_bytes.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

void replaceFileBytes(const QString& path, const QByteArray& bytes) {
  // QSaveFile does not create missing folders, so this has to come before the open.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw std::runtime_error(QStringLiteral("写入图片文件失败 %1: %2").arg(path, file.errorString()).toStdString());
  }
}
