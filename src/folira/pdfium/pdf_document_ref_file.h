#pragma once

#include "folira/pdfium/pdf_document_ref.h"

#include <QString>

// A PDF file by its path, opened without a password provider.
class PdfDocumentRefFile final : public PdfDocumentRef {
 public:
  explicit PdfDocumentRefFile(QString path) : _path(std::move(path)) {}

  const QString& path() const { return _path; }
  bool equals(const PdfDocumentRef& other) const override;
  size_t hash() const override;
  QCoro::Task<std::shared_ptr<PdfDocument>> loadDocument() const override;

 private:
  QString _path;
};
