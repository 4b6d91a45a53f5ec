/*
 * Declares the interface for opening a document from a path or from bytes; the task answers a
 * document that its holders share.
 */
#pragma once

#include "folira/pdfium/password_provider.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

// A forward declaration is enough for the shared pointers below; code that uses the document
// itself includes pdf_document.h.
class PdfDocument;

// The document opener behind PdfDocument::openFile and openData.
class PdfDocumentFactory {
 public:
  virtual ~PdfDocumentFactory() = default;

  virtual QCoro::Task<std::shared_ptr<PdfDocument>> openFile(QString path,
                                                             PasswordProvider passwordProvider) = 0;
  virtual QCoro::Task<std::shared_ptr<PdfDocument>> openData(QByteArray data,
                                                             PasswordProvider passwordProvider) = 0;

  // The one PdfDocumentFactoryImpl.
  static PdfDocumentFactory& instance();
};
