/*
 * Looks up a name in a zip archive on disk, or extracts the first matching entry of one held in
 * memory, through libzip. Both methods keep the open archive in a unique_ptr, so that an early
 * return or a throw still releases it. Archives that cannot be opened end in one shared function
 * that raises ZipError.
 */
#include "toolkit/archive/zip_reader.h"

#include "toolkit/archive/libzip_functions.h"

#include <QFile>

#include <memory>

namespace tk {

namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { libzip().zip_discard(archive); }
};
struct FileCloser {
  void operator()(zip_file_t* file) const { libzip().zip_fclose(file); }
};

// Takes over the error: the text belongs to it, so the message is copied before the error is
// finalised.
[[noreturn]] void throwNotAZipArchive(zip_error_t& error) {
  const std::string message = libzip().zip_error_strerror(&error);
  libzip().zip_error_fini(&error);
  throw ZipError("not a zip archive: " + message);
}

}  // namespace

bool ZipReader::hasEntry(const QString& archivePath, const QString& name) {
  int code = 0;
  std::unique_ptr<zip_t, ArchiveCloser> zip(
      libzip().zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code));
  if (!zip) {
    // zip_open reports a bare code, which is turned into a zip_error_t so that the shared function
    // can describe it.
    zip_error_t error;
    libzip().zip_error_init_with_code(&error, code);
    throwNotAZipArchive(error);
  }
  return libzip().zip_name_locate(zip.get(), name.toUtf8().constData(), 0) >= 0;
}

std::optional<QByteArray> ZipReader::readFirstEntry(const QByteArray& archive,
                                                    const std::function<bool(const QString& name)>& matches,
                                                    qint64 maxEntryBytes) {
  zip_error_t error;
  libzip().zip_error_init(&error);
  // The source reads the caller's bytes in place (the 0 leaves their ownership here), so archive
  // must outlive zip.
  zip_source_t* source =
      libzip().zip_source_buffer_create(archive.constData(), static_cast<zip_uint64_t>(archive.size()), 0, &error);
  if (!source) throw ZipError("zip source: " + std::string(libzip().zip_error_strerror(&error)));
  std::unique_ptr<zip_t, ArchiveCloser> zip(libzip().zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!zip) {
    // Only a successful open takes over the source; after a failed one it is still ours to free.
    libzip().zip_source_free(source);
    throwNotAZipArchive(error);
  }
  const zip_int64_t count = libzip().zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_stat_t stat;
    if (libzip().zip_stat_index(zip.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) continue;
    if (!matches(QString::fromUtf8(stat.name))) continue;
    // Checked before the buffer is allocated. With the default limit an entry of 67108864 bytes
    // passes and one of 67108865 raises, even if a later entry would match too.
    if (static_cast<qint64>(stat.size) > maxEntryBytes) throw ZipError("zip entry too large");
    std::unique_ptr<zip_file_t, FileCloser> file(
        libzip().zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0));
    if (!file) throw ZipError("cannot open zip entry");
    QByteArray content(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    if (libzip().zip_fread(file.get(), content.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
      throw ZipError("cannot read zip entry");
    }
    return content;
  }
  return std::nullopt;
}

}  // namespace tk
