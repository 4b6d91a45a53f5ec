/*
 * Hands both ways of opening a document to the one factory instance, moving path, bytes and
 * provider on, so that users of the PdfDocument interface need not name the classes behind it.
 */
#include "folira/pdfium/pdf_document.h"

#include "folira/pdfium/pdf_document_factory.h"

QCoro::Task<std::shared_ptr<PdfDocument>> PdfDocument::openFile(QString path,
                                                                PasswordProvider passwordProvider) {
  return PdfDocumentFactory::instance().openFile(std::move(path), std::move(passwordProvider));
}

QCoro::Task<std::shared_ptr<PdfDocument>> PdfDocument::openData(QByteArray data,
                                                                PasswordProvider passwordProvider) {
  return PdfDocumentFactory::instance().openData(std::move(data), std::move(passwordProvider));
}
