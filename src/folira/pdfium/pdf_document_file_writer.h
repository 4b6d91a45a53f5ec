#pragma once

#include "folira/pdfium/pdfium_api.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Writes a whole PDFium document as a complete file (save-as-copy, not
// incremental). The bytes go to a temporary file in the target folder that
// takes the final name only when everything was written, so a failure
// leaves neither a partial file nor a changed earlier one.
class PdfDocumentFileWriter {
 public:
  // False when PDFium refused the save or the file could not be written;
  // `error` then holds the file system's account, if it has one.
  static bool write(const pdfium::Api& api, pdfium::Document* document, const QString& path,
                    QString* error);
  // The file's bytes in memory; none when PDFium refused the save.
  static std::optional<QByteArray> bytes(const pdfium::Api& api, pdfium::Document* document);
};
