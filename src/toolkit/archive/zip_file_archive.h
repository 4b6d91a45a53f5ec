#pragma once

#include <QString>

#include <memory>

#include "toolkit/archive/zip_reader.h"

struct zip;

namespace tk {

// A zip archive on disk, read entry by entry: only its directory is held in
// memory and entries are decompressed as streams.
class ZipFileArchive {
 public:
  struct Entry {
    // As stored in the archive.
    QString name;
    bool isDirectory = false;
    // A symbolic link, a device or any other entry that is neither a plain
    // file nor a folder.
    bool isSpecial = false;
    qint64 size = 0;
    qint64 compressedSize = 0;
    // libzip's code of the compression method (ZIP_CM_STORE, ZIP_CM_DEFLATE…).
    int compressionMethod = 0;

    // False when no data of the stated compressed size can hold the stated
    // size with the entry's method: the directory misstates the entry, as
    // a damaged or forged archive does. Methods whose ratio has no bound
    // pass.
    bool sizesArePossible() const;
  };

  // Raises ZipError when the file is no readable archive.
  explicit ZipFileArchive(const QString& path);
  ~ZipFileArchive();
  ZipFileArchive(const ZipFileArchive&) = delete;
  ZipFileArchive& operator=(const ZipFileArchive&) = delete;

  qint64 entryCount() const;
  Entry entry(qint64 index) const;
  // Writes the entry's content to target through a buffer of bufferBytes;
  // raises ZipError when the content is damaged or longer or shorter than
  // the entry says, and std::runtime_error when target cannot be written.
  void extractTo(qint64 index, const QString& target, qint64 bufferBytes) const;

 private:
  struct Closer {
    void operator()(zip* archive) const;
  };
  std::unique_ptr<zip, Closer> _archive;
};

}  // namespace tk
