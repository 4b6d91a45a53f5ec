/*
 * Compares and hashes a file source by its path string as given, so two spellings of one path
 * count as different sources.
 */
#include "folira/pdfium/pdf_document_ref_file.h"

#include "folira/pdfium/pdf_document.h"

#include <QHash>

bool PdfDocumentRefFile::equals(const PdfDocumentRef& other) const {
  const auto* file = dynamic_cast<const PdfDocumentRefFile*>(&other);
  return file && file->_path == _path;
}

size_t PdfDocumentRefFile::hash() const { return qHash(_path); }

QCoro::Task<std::shared_ptr<PdfDocument>> PdfDocumentRefFile::loadDocument() const {
  return PdfDocument::openFile(_path);
}
