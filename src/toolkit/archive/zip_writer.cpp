#include "toolkit/archive/zip_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <zip.h>

#include "toolkit/archive/zip_reader.h"

namespace tk {

namespace {

[[noreturn]] void throwArchiveError(zip_t* archive, const std::string& what) {
  throw ZipError(what + ": " + zip_strerror(archive));
}

}  // namespace

void ZipWriter::packDirectory(const QString& folder, const QString& archivePath) {
  int code = 0;
  zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw ZipError("cannot create zip archive " + archivePath.toStdString());
  try {
    const QDir root(folder);
    QDirIterator walk(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
      const QString path = walk.next();
      const QByteArray name = root.relativeFilePath(path).toUtf8();
      if (walk.fileInfo().isDir()) {
        if (zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8) < 0) throwArchiveError(archive, "zip folder");
        continue;
      }
      zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
      if (!source) throwArchiveError(archive, "zip source");
      if (zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(source);
        throwArchiveError(archive, "zip file");
      }
    }
    if (zip_close(archive) != 0) throwArchiveError(archive, "zip write");
  } catch (...) {
    zip_discard(archive);
    throw;
  }
}

}  // namespace tk
