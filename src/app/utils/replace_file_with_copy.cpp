/*
 * Streams one file into a QSaveFile and commits it at the end; any failure before that throws, and
 * the unfinished temporary file is discarded with the object.
 */
#include "utils/replace_file_with_copy.h"

#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

}  // namespace

void replaceFileWithCopy(const QString& from, const QString& to) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly)) fail(QStringLiteral("无法读取文件：") + from + "：" + source.errorString());
  QSaveFile target(to);
  if (!target.open(QIODevice::WriteOnly)) fail(QStringLiteral("无法写入文件：") + to + "：" + target.errorString());
  // One MiB at a time, so memory use does not grow with the file.
  constexpr qint64 chunk = 1 << 20;
  while (!source.atEnd()) {
    const QByteArray bytes = source.read(chunk);
    // An empty read alone may just mean the end; only together with an error does it stop the
    // copy.
    if (bytes.isEmpty() && source.error() != QFileDevice::NoError) fail(QStringLiteral("无法读取文件：") + from);
    if (target.write(bytes) != bytes.size()) fail(QStringLiteral("无法写入文件：") + to + "：" + target.errorString());
  }
  if (!target.commit()) fail(QStringLiteral("无法写入文件：") + to + "：" + target.errorString());
}
