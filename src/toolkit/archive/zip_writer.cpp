/*
 * Walks a folder recursively and registers each folder and file it finds with a libzip archive,
 * which reads the files and writes the result only on closing. A failure at any step raises
 * ZipError after the archive is discarded.
 */
#include "toolkit/archive/zip_writer.h"

#include "toolkit/archive/libzip_functions.h"
#include "toolkit/archive/zip_reader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace tk {

namespace {

// Call it while the archive is still open: the text is read from its handle, which packDirectory
// discards only afterwards.
[[noreturn]] void throwArchiveError(zip_t* archive, const std::string& what) {
  throw ZipError(what + ": " + libzip().zip_strerror(archive));
}

}  // namespace

void ZipWriter::packDirectory(const QString& folder, const QString& archivePath) {
  int code = 0;
  zip_t* archive = libzip().zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw ZipError("cannot create zip archive " + archivePath.toStdString());
  try {
    const QDir root(folder);
    QDirIterator walk(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
      const QString path = walk.next();
      // Relative to the root: for folder /x, the file /x/a/b.txt becomes a/b.txt.
      const QByteArray name = root.relativeFilePath(path).toUtf8();
      if (walk.fileInfo().isDir()) {
        if (libzip().zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8) < 0)
          throwArchiveError(archive, "zip folder");
        continue;
      }
      zip_source_t* source = libzip().zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
      if (!source) throwArchiveError(archive, "zip source");
      if (libzip().zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        // The archive owns a source only once it was added.
        libzip().zip_source_free(source);
        throwArchiveError(archive, "zip file");
      }
    }
    // A failed close leaves the handle valid, so its error can be read and the catch below can
    // discard it; a successful one frees it, and nothing after it can throw.
    if (libzip().zip_close(archive) != 0) throwArchiveError(archive, "zip write");
  } catch (...) {
    libzip().zip_discard(archive);
    throw;
  }
}

}  // namespace tk
