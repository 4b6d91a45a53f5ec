/*
 * Opens documents from a path, from bytes or through a read function, and answers each as a
 * PdfDocumentPdfium. Every route wraps its own PDFium load call in an OpenFunction and passes it
 * to _openByFunc, which repeats it with new passwords until it yields a handle or the opening
 * fails. Bytes go through a read function as well: openCustom either copies them into one buffer
 * or lets PDFium fetch them piece by piece. The load calls run on the PdfiumWorker, and the memory
 * they read from is handed on inside the dispose callback.
 */
#include "folira/pdfium/pdf_document_factory_impl.h"

#include "folira/pdfium/file_access.h"
#include "folira/pdfium/pdf_document_pdfium.h"
#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_stage_log.h"
#include "folira/pdfium/pdfium_handle.h"
#include "folira/pdfium/pdfium_library.h"
#include "folira/pdfium/pdfium_worker.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFile>

#include <cstring>

namespace {

// Null tells PDFium that no password is given, as on the first attempt. The pointer belongs to
// `password` and is good only as long as that object lives.
const char* passwordOrNull(const std::optional<PdfPassword>& password) {
  return password ? password->data() : nullptr;
}

// A refused password does not get here, since _openByFunc answers it by asking for another.
QString causeOf(unsigned long error) {
  switch (error) {
    case pdfium::errorFile:
      return QStringLiteral("file not found or could not be opened");
    case pdfium::errorFormat:
      return QStringLiteral("file not in PDF format or corrupted");
    case pdfium::errorSecurity:
      return QStringLiteral("unsupported security scheme");
    case pdfium::errorPage:
      return QStringLiteral("page not found or content error");
    default:
      return QStringLiteral("unknown error");
  }
}

// Runs a load call on the worker and answers its handle with PDFium's error
// code, read in the same job so that no other call can change it.
template <typename Load>
QFuture<typename PdfDocumentFactoryImpl::OpenAttempt> loadOnWorker(Load load) {
  return PdfiumWorker::instance().compute([load = std::move(load)] {
    const pdfium::Api& api = PdfiumLibrary::api();
    pdfium::Document* document = load(api);
    return PdfDocumentFactoryImpl::OpenAttempt{toAddress(document),
                                               document ? 0 : api.FPDF_GetLastError()};
  });
}

// With 10 bytes held, position 8 and size 5 would end at 13, so size becomes 10 - 8 = 2. Position
// 10 copies 0 bytes; position 12 makes size -2 and answers -1, as a negative position does. The
// buffer must have room for the bytes copied, as its own length is not looked at.
QCoro::Task<int64_t> copyFromBytes(QByteArray data, std::span<uint8_t> buffer, int64_t position,
                                   int64_t size) {
  const int64_t length = data.size();
  if (position + size > length) size = length - position;
  if (size < 0 || position < 0) co_return -1;
  std::memcpy(buffer.data(), data.constData() + position, size_t(size));
  co_return size;
}

}  // namespace

// Built at the first call; later calls answer the same object.
PdfDocumentFactory& PdfDocumentFactory::instance() {
  static PdfDocumentFactoryImpl factory;
  return factory;
}

QCoro::Task<std::shared_ptr<PdfDocument>> PdfDocumentFactoryImpl::openFile(
    QString path, PasswordProvider passwordProvider) {
  PdfiumLibrary::init();
  QElapsedTimer stopwatch;
  stopwatch.start();
  pdfStageLog([&] { return QStringLiteral("stage=open.start source=") + path; });
  // PDFium takes the path as bytes, here in the encoding Qt uses for file names. Each load job
  // holds a reference to them, so that constData stays valid during the call.
  const QByteArray encodedPath = QFile::encodeName(path);
  OpenFunction open = [encodedPath](std::optional<PdfPassword> password) {
    return loadOnWorker([encodedPath, password = std::move(password)](const pdfium::Api& api) {
      return api.FPDF_LoadDocument(encodedPath.constData(), passwordOrNull(password));
    });
  };
  auto opening = _openByFunc(std::move(open), std::move(passwordProvider), path, {});
  auto document = co_await opening;
  pdfStageLog([&] {
    return QStringLiteral("stage=open.complete source=%1 elapsedMs=%2").arg(path).arg(stopwatch.elapsed());
  });
  co_return document;
}

QCoro::Task<std::shared_ptr<PdfDocument>> PdfDocumentFactoryImpl::openData(
    QByteArray data, PasswordProvider passwordProvider) {
  // Counts over the whole run of the program, so that the names memory-1, memory-2 and so on do
  // not repeat.
  static quint64 memorySources = 0;
  const QString sourceName = QStringLiteral("memory-%1").arg(++memorySources);
  // Taken in a statement of its own, before `data` is moved from: the order in which the call's
  // arguments are evaluated is not fixed.
  const uint64_t size = uint64_t(data.size());
  auto opening =
      openCustom(size, std::move(passwordProvider), bytesReadFunction(std::move(data)), sourceName);
  co_return co_await opening;
}

// The function holds a reference to the bytes; QByteArray shares them between holders until one of
// them writes.
PdfReadFunction PdfDocumentFactoryImpl::bytesReadFunction(QByteArray data) {
  return [data](std::span<uint8_t> buffer, int64_t position, int64_t size) {
    return copyFromBytes(data, buffer, position, size);
  };
}

QCoro::Task<std::shared_ptr<PdfDocument>> PdfDocumentFactoryImpl::openCustom(
    uint64_t fileSize, PasswordProvider passwordProvider, PdfReadFunction read, QString sourceName) {
  PdfiumLibrary::init();
  auto opening = fileSize > kMaxCopiedSize
                     ? openStreamed(fileSize, std::move(passwordProvider), std::move(read),
                                    std::move(sourceName))
                     : openCopy(fileSize, std::move(passwordProvider), std::move(read),
                                std::move(sourceName));
  co_return co_await opening;
}

QCoro::Task<std::shared_ptr<PdfDocument>> PdfDocumentFactoryImpl::openCopy(
    uint64_t fileSize, PasswordProvider passwordProvider, PdfReadFunction read, QString sourceName) {
  // PDFium reads this buffer for as long as the document is open; the
  // document's dispose callback holds the last reference.
  std::shared_ptr<uint8_t[]> buffer(new uint8_t[fileSize]);
  auto reading = read(std::span(buffer.get(), fileSize), 0, int64_t(fileSize));
  const int64_t answered = co_await reading;
  // A short answer or -1 ends the opening before PDFium sees a buffer whose rest was not filled.
  if (answered != int64_t(fileSize))
    throw PdfException(QStringLiteral("Failed to read PDF data of %1: %2 of %3 bytes read.")
                           .arg(sourceName)
                           .arg(answered)
                           .arg(fileSize));
  // The load jobs carry just the address. The buffer lives through them because this coroutine and
  // the callback below both hold a reference.
  const uintptr_t address = reinterpret_cast<uintptr_t>(buffer.get());
  OpenFunction open = [address, fileSize](std::optional<PdfPassword> password) {
    return loadOnWorker([address, fileSize, password = std::move(password)](const pdfium::Api& api) {
      return api.FPDF_LoadMemDocument64(reinterpret_cast<const void*>(address), size_t(fileSize),
                                        passwordOrNull(password));
    });
  };
  auto opening = _openByFunc(std::move(open), std::move(passwordProvider), std::move(sourceName),
                             [buffer]() mutable { buffer.reset(); });
  co_return co_await opening;
}

QCoro::Task<std::shared_ptr<PdfDocument>> PdfDocumentFactoryImpl::openStreamed(
    uint64_t fileSize, PasswordProvider passwordProvider, PdfReadFunction read, QString sourceName) {
  // PDFium fetches blocks through this object as long as the document is open, so it must outlive
  // the handle. The dispose callback keeps it until after the close.
  auto access = std::make_shared<FileAccess>(fileSize, std::move(read));
  const uintptr_t address = reinterpret_cast<uintptr_t>(access->fileAccess());
  OpenFunction open = [address](std::optional<PdfPassword> password) {
    return loadOnWorker([address, password = std::move(password)](const pdfium::Api& api) {
      return api.FPDF_LoadCustomDocument(reinterpret_cast<pdfium::FileAccess*>(address),
                                         passwordOrNull(password));
    });
  };
  auto opening = _openByFunc(std::move(open), std::move(passwordProvider), std::move(sourceName),
                             [access]() mutable { access.reset(); });
  co_return co_await opening;
}

QCoro::Task<std::shared_ptr<PdfDocument>> PdfDocumentFactoryImpl::_openByFunc(
    OpenFunction open, PasswordProvider passwordProvider, QString sourceName,
    std::function<void()> disposeCallback) {
  // The first attempt goes without a password, so that the provider is not troubled for a file
  // that opens without one.
  QFuture<OpenAttempt> loading = open(std::nullopt);
  OpenAttempt attempt = co_await loading;
  // There is no limit to the attempts. A provider that answers wrongly once and then rightly leads
  // to three loads: without a password, with the wrong one and with the right one.
  while (!attempt.document) {
    // Only a refused password is worth asking for another; a missing or
    // damaged file stays so whatever the user types.
    if (attempt.error != pdfium::errorPassword)
      throw PdfException(QStringLiteral("Failed to load PDF document %1: %2.")
                             .arg(sourceName, causeOf(attempt.error)));
    std::optional<QString> answer;
    // Without a provider the answer stays empty and the opening ends just as when the provider
    // declines. An empty string is an answer, though, and is tried as a password.
    if (passwordProvider) {
      auto asking = passwordProvider();
      answer = co_await asking;
    }
    if (!answer) throw PdfPasswordException(QStringLiteral("No password supplied by PasswordProvider."));
    loading = open(PdfPassword::take(*answer));
    attempt = co_await loading;
  }
  // From here on the handle and the callback belong to the document being built, which closes the
  // one and then runs the other, also when building it fails.
  auto building = PdfDocumentPdfium::fromPdfDocument(attempt.document, std::move(disposeCallback),
                                                     std::move(sourceName));
  co_return co_await building;
}
