#pragma once

#include "folira/pdfium/password_provider.h"
#include "folira/pdfium/pdf_outline_node.h"
#include "folira/pdfium/pdf_page.h"
#include "folira/pdfium/pdf_permissions.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// An open PDF file. Every PDFium call behind it runs on the PdfiumWorker.
class PdfDocument {
 public:
  virtual ~PdfDocument() = default;

  // The file path, or "memory-" + a number for bytes; for diagnostics only.
  virtual QString sourceName() const = 0;
  // None when the document has no security handler.
  virtual std::optional<PdfPermissions> permissions() const = 0;
  // Every page in file order; element i has page number i + 1.
  virtual const std::vector<std::shared_ptr<PdfPage>>& pages() const = 0;
  // Closes the document once; later calls complete at once.
  virtual QCoro::Task<> dispose() = 0;
  virtual QCoro::Task<std::vector<PdfOutlineNode>> loadOutline() = 0;

  // Raise PdfPasswordException when the provider gives no (right) password
  // and PdfException naming the cause when the file cannot be read as PDF.
  static QCoro::Task<std::shared_ptr<PdfDocument>> openFile(QString path,
                                                            PasswordProvider passwordProvider = {});
  static QCoro::Task<std::shared_ptr<PdfDocument>> openData(QByteArray data,
                                                            PasswordProvider passwordProvider = {});
};
