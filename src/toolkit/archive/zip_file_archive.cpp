/*
 * Reads a zip archive through libzip: it opens the file read-only, describes entries by index and
 * unpacks them one at a time. entry turns the directory's record into an Entry that a caller can
 * judge before unpacking; extractTo reads that record again and holds the unpacked bytes to the
 * size it states. Faults of the archive are thrown as ZipError, failed writes as
 * std::runtime_error.
 */
#include "toolkit/archive/zip_file_archive.h"

#include "toolkit/archive/libzip_functions.h"

#include <QFile>
#include <sys/stat.h>

#include <vector>

namespace tk {

namespace {

// Closes the entry on each way out of extractTo, exceptions included.
struct EntryCloser {
  void operator()(zip_file_t* file) const { libzip().zip_fclose(file); }
};

// Unix modes are kept in the high half of the external attributes.
bool isSpecialUnixEntry(zip_t* archive, zip_uint64_t index, bool isDirectory) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // Attributes that cannot be read count as special, the cautious answer.
  if (libzip().zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return true;
  if (system != ZIP_OPSYS_UNIX) return false;
  // For example, attributes 0xA1FF0000 give the mode 0120777, a symbolic link, which is special
  // whatever the name says.
  const mode_t mode = attributes >> 16;
  if ((mode & S_IFMT) == 0) return false;
  return isDirectory ? !S_ISDIR(mode) : !S_ISREG(mode);
}

// Deflate codes a match of at most 258 bytes in no fewer than 2 bits.
constexpr qint64 kDeflateMostBytesPerByte = 258 * 8 / 2;

}  // namespace

bool ZipFileArchive::Entry::sizesArePossible() const {
  if (isDirectory) return true;
  if (compressionMethod == ZIP_CM_STORE) return size == compressedSize;
  // 100 compressed bytes may thus state at most 101 * 1032 = 104232 bytes.
  if (compressionMethod == ZIP_CM_DEFLATE) return size <= (compressedSize + 1) * kDeflateMostBytesPerByte;
  return true;
}

// Discarding closes the archive without writing anything back.
void ZipFileArchive::Closer::operator()(zip* archive) const { libzip().zip_discard(archive); }

ZipFileArchive::ZipFileArchive(const QString& path) {
  int code = 0;
  _archive.reset(libzip().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
  if (!_archive) {
    zip_error_t error;
    libzip().zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied before zip_error_fini frees it.
    const std::string message = libzip().zip_error_strerror(&error);
    libzip().zip_error_fini(&error);
    throw ZipError("not a zip archive: " + message);
  }
}

ZipFileArchive::~ZipFileArchive() = default;

qint64 ZipFileArchive::entryCount() const { return libzip().zip_get_num_entries(_archive.get(), 0); }

ZipFileArchive::Entry ZipFileArchive::entry(qint64 index) const {
  zip_stat_t stat;
  libzip().zip_stat_init(&stat);
  if (libzip().zip_stat_index(_archive.get(), zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
    throw ZipError("unreadable zip entry");
  }
  Entry entry;
  entry.name = QString::fromUtf8(stat.name);
  entry.isDirectory = entry.name.endsWith(QLatin1Char('/')) || entry.name.endsWith(QLatin1Char('\\'));
  entry.isSpecial = isSpecialUnixEntry(_archive.get(), zip_uint64_t(index), entry.isDirectory);
  // A missing size becomes 0, so extractTo refuses such an entry at its first byte.
  entry.size = (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0;
  entry.compressedSize = (stat.valid & ZIP_STAT_COMP_SIZE) ? qint64(stat.comp_size) : 0;
  entry.compressionMethod = (stat.valid & ZIP_STAT_COMP_METHOD) ? int(stat.comp_method) : ZIP_CM_STORE;
  return entry;
}

void ZipFileArchive::extractTo(qint64 index, const QString& target, qint64 bufferBytes) const {
  const Entry stated = entry(index);
  std::unique_ptr<zip_file_t, EntryCloser> source(libzip().zip_fopen_index(_archive.get(), zip_uint64_t(index), 0));
  if (!source) throw ZipError("cannot open zip entry " + stated.name.toStdString());
  QFile output(target);
  if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error("cannot write " + target.toStdString() + ": " + output.errorString().toStdString());
  }
  // bufferBytes must be above 0, since a read of 0 bytes is taken for the end of the entry.
  std::vector<char> buffer(static_cast<std::size_t>(bufferBytes));
  qint64 written = 0;
  while (true) {
    const zip_int64_t read = libzip().zip_fread(source.get(), buffer.data(), buffer.size());
    if (read < 0) throw ZipError("damaged zip entry " + stated.name.toStdString());
    if (read == 0) break;
    // Counted and checked before the write, so that no more than the stated size reaches the
    // target. A throw leaves the part written so far in place.
    written += read;
    // The directory's size is what the caps were checked against.
    if (written > stated.size) throw ZipError("zip entry longer than stated: " + stated.name.toStdString());
    if (output.write(buffer.data(), read) != read) {
      throw std::runtime_error("cannot write " + target.toStdString() + ": " + output.errorString().toStdString());
    }
  }
  if (written != stated.size) throw ZipError("zip entry shorter than stated: " + stated.name.toStdString());
}

}  // namespace tk
