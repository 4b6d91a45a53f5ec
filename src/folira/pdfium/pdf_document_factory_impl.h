#pragma once

#include "folira/pdfium/pdf_document_factory.h"
#include "folira/pdfium/pdf_password.h"
#include "folira/pdfium/pdf_read_function.h"

#include <QFuture>

#include <cstdint>
#include <functional>
#include <optional>

// Opens documents through PDFium: from a path, from bytes (copied into one
// buffer up to 1 MiB, streamed on demand above) or through a read function,
// asking the password provider only when PDFium refused the password.
class PdfDocumentFactoryImpl final : public PdfDocumentFactory {
 public:
  // Larger inputs are streamed; exactly this many bytes are still copied.
  static constexpr uint64_t kMaxCopiedSize = 1 << 20;

  QCoro::Task<std::shared_ptr<PdfDocument>> openFile(QString path,
                                                     PasswordProvider passwordProvider) override;
  QCoro::Task<std::shared_ptr<PdfDocument>> openData(QByteArray data,
                                                     PasswordProvider passwordProvider) override;
  QCoro::Task<std::shared_ptr<PdfDocument>> openCustom(uint64_t fileSize,
                                                       PasswordProvider passwordProvider,
                                                       PdfReadFunction read, QString sourceName);

  // The read function over bytes held in memory: a request past the end is
  // cut to the remaining bytes, one starting past the end answers -1.
  static PdfReadFunction bytesReadFunction(QByteArray data);

 // One load call's answer: the handle, or 0 with PDFium's error code.
  struct OpenAttempt {
    uintptr_t document = 0;
    unsigned long error = 0;
  };

 private:
  using OpenFunction = std::function<QFuture<OpenAttempt>(std::optional<PdfPassword> password)>;

  static QCoro::Task<std::shared_ptr<PdfDocument>> _openByFunc(OpenFunction open,
                                                               PasswordProvider passwordProvider,
                                                               QString sourceName,
                                                               std::function<void()> disposeCallback);
  static QCoro::Task<std::shared_ptr<PdfDocument>> openCopy(uint64_t fileSize,
                                                            PasswordProvider passwordProvider,
                                                            PdfReadFunction read, QString sourceName);
  static QCoro::Task<std::shared_ptr<PdfDocument>> openStreamed(uint64_t fileSize,
                                                                PasswordProvider passwordProvider,
                                                                PdfReadFunction read,
                                                                QString sourceName);
};
