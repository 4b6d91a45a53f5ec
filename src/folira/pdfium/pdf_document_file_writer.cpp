/*
 * Has PDFium write a complete copy of a document, into a file or into a byte array.
 * FPDF_SaveAsCopy hands over its output block by block through a C callback, which gets no
 * argument of the caller's own. Each writer struct therefore starts with PDFium's FileWrite, and
 * the callback reaches the target behind it from the pointer it is given.
 */
#include "folira/pdfium/pdf_document_file_writer.h"

#include <QSaveFile>

namespace {

// PDFium calls back with the block writer it was given; the file follows it
// in memory.
struct BlockWriter {
  // Must stay the first member, since writeBlock casts its address back to the whole struct.
  pdfium::FileWrite fileWrite;
  QSaveFile* file;

  static int writeBlock(pdfium::FileWrite* self, const void* data, unsigned long size) {
    QSaveFile* file = reinterpret_cast<BlockWriter*>(self)->file;
    // A short write counts as failed, and 0 reports that to PDFium.
    return file->write(static_cast<const char*>(data), qint64(size)) == qint64(size) ? 1 : 0;
  }
};

struct MemoryWriter {
  pdfium::FileWrite fileWrite;
  QByteArray* bytes;

  static int writeBlock(pdfium::FileWrite* self, const void* data, unsigned long size) {
    reinterpret_cast<MemoryWriter*>(self)->bytes->append(static_cast<const char*>(data), qsizetype(size));
    return 1;
  }
};

}  // namespace

bool PdfDocumentFileWriter::write(const pdfium::Api& api, pdfium::Document* document,
                                  const QString& path, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = file.errorString();
    return false;
  }
  BlockWriter writer{{.version = 1, .writeBlock = &BlockWriter::writeBlock}, &file};
  if (!api.FPDF_SaveAsCopy(document, &writer.fileWrite, pdfium::saveNoIncremental)) {
    *error = file.error() == QFileDevice::NoError ? QString() : file.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

std::optional<QByteArray> PdfDocumentFileWriter::bytes(const pdfium::Api& api, pdfium::Document* document) {
  QByteArray bytes;
  MemoryWriter writer{{.version = 1, .writeBlock = &MemoryWriter::writeBlock}, &bytes};
  if (!api.FPDF_SaveAsCopy(document, &writer.fileWrite, pdfium::saveNoIncremental)) return std::nullopt;
  return bytes;
}
