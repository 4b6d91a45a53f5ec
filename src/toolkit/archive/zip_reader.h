#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tk {

class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads entries of a zip archive held in memory, or looks into one on disk.
class ZipReader {
 public:
  // Whether the archive in the file at archivePath has an entry named
  // exactly name: a same-named entry inside a folder does not count. Only
  // the archive's directory is read. Raises ZipError when the file is no
  // readable archive.
  static bool hasEntry(const QString& archivePath, const QString& name);
  // The content of the first entry whose name matches, or nothing. Raises
  // ZipError when the bytes are no readable archive or the entry is larger
  // than maxEntryBytes.
  static std::optional<QByteArray> readFirstEntry(const QByteArray& archive,
                                                  const std::function<bool(const QString& name)>& matches,
                                                  qint64 maxEntryBytes = 64 * 1024 * 1024);
};

}  // namespace tk
