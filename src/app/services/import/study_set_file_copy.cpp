/*
 * Copies a file in chunks of up to 1 MiB into a target it creates itself, and removes that target
 * again when reading, writing or the final flush fails.
 */
#include "services/import/study_set_file_copy.h"

#include <QFile>

#include <stdexcept>

namespace {

[[noreturn]] void failCopy(const QString& text) { throw std::runtime_error(text.toStdString()); }

}  // namespace

void StudySetFileCopy::copyNew(const QString& source, const QString& target) {
  QFile input(source);
  if (!input.open(QIODevice::ReadOnly)) failCopy(QStringLiteral("无法读取文件：") + input.errorString());
  QFile output(target);
  if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    failCopy(QStringLiteral("无法创建文件：") + output.errorString());
  while (!input.atEnd()) {
    const QByteArray chunk = input.read(1 << 20);
    // atEnd was false, so an empty chunk means a failed read; a short write counts as a failure
    // too.
    if (chunk.isEmpty() || output.write(chunk) != chunk.size()) {
      const QString reason = input.error() != QFileDevice::NoError ? input.errorString() : output.errorString();
      output.remove();
      failCopy(QStringLiteral("复制文件失败：") + reason);
    }
  }
  if (!output.flush()) {
    output.remove();
    failCopy(QStringLiteral("复制文件失败：") + output.errorString());
  }
}
