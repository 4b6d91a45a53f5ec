/*
 * Computes one checksum for a folder by sorting its files on a platform-neutral key and feeding
 * each file's name and MD5 into a running digest. The task form runs this blocking work off the
 * event loop.
 */
#include "import_export/md5_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

#include "toolkit/async/off_loop.h"

namespace {

// Hidden and system files count, so a stray one changes the checksum. The order is arbitrary until
// the caller sorts.
QStringList filesBelow(const QString& folder) {
  QStringList files;
  QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
  while (walk.hasNext()) files << walk.next();
  return files;
}

// The path below the root with "\" separators: the key that orders files.
QString checksumOrderKey(const QDir& root, const QString& file) {
  // The separator affects the order: "/" sorts before "B" but "\" after it, so "aB" comes before
  // "a\x".
  return root.relativeFilePath(file).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

}  // namespace

QString MD5Utils::fileMD5(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error(("文件不存在: " + path).toStdString());
  }
  QCryptographicHash hash(QCryptographicHash::Md5);
  if (!hash.addData(&file)) throw std::runtime_error(("读取文件失败: " + path).toStdString());
  return QString::fromLatin1(hash.result().toHex());
}

QString MD5Utils::directoryMD5(const QString& root, const QStringList& excludedBaseNames) {
  if (!QFileInfo(root).isDir()) throw std::runtime_error(("目录不存在: " + root).toStdString());
  const QDir rootDir(root);
  struct Entry {
    QString key;
    QString path;
  };
  std::vector<Entry> entries;
  for (const QString& file : filesBelow(root)) {
    // Matches the base name at any depth, not just in the root.
    if (excludedBaseNames.contains(QFileInfo(file).fileName())) continue;
    entries.push_back({checksumOrderKey(rootDir, file), file});
  }
  // QString compares UTF-16 code units.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  // The start of the chain, and also the result for a folder without files.
  QByteArray digest = QCryptographicHash::hash({}, QCryptographicHash::Md5);
  for (const Entry& entry : entries) {
    const QString line = QFileInfo(entry.path).fileName() + QLatin1Char(':') + fileMD5(entry.path);
    // Hashes the 16 raw digest bytes, not their hex form, followed by the line. For "a.txt" the
    // line has 38 bytes, 54 in all.
    digest = QCryptographicHash::hash(digest + line.toUtf8(), QCryptographicHash::Md5);
  }
  return QString::fromLatin1(digest.toHex());
}

QCoro::Task<QString> MD5Utils::calculateDirectoryMD5(QString root, QStringList excludedBaseNames) {
  co_return co_await tk::offLoop([root, excludedBaseNames] { return directoryMD5(root, excludedBaseNames); });
}

bool MD5Utils::verifyMD5(const QString& expected, const QString& actual) { return expected == actual; }
