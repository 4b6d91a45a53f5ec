/*
 * Wraps an open PDFium handle as a PdfDocument: builds its pages, reads its outline, saves it and
 * closes it. fromPdfDocument has a worker job read the metadata, then makes the page objects and
 * counts the document. Between the threads the handles travel as plain numbers. The close is a
 * worker job too, so work queued earlier still finds the handle open; _isDisposed is set before
 * that job is queued, and dispose, loadOutline and the saveWithNativeObjects methods look at it
 * first. The saves ending in AndDispose close the document whether or not the save worked.
 */
#include "folira/pdfium/pdf_document_pdfium.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_native_save_job.h"
#include "folira/pdfium/pdf_outline_reader.h"
#include "folira/pdfium/pdf_page_geometries.h"
#include "folira/pdfium/pdf_page_pdfium.h"
#include "folira/pdfium/pdf_stage_log.h"
#include "folira/pdfium/pdfium_handle.h"
#include "folira/pdfium/pdfium_library.h"
#include "folira/pdfium/pdfium_worker.h"
#include "toolkit/async/outcome.h"

#include <QCoroFuture>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdlib>
#include <optional>
#include <stdexcept>

// count raises the active and the opened number; startClose lowers the active and raises the
// disposed one. These are plain ints, so both methods must run on the same thread.
int PdfDocumentPdfium::_activeDocumentCount = 0;
int PdfDocumentPdfium::_openedDocumentCount = 0;
int PdfDocumentPdfium::_disposedDocumentCount = 0;

// What the metadata job brings back from the worker. A handle of 0 means there is none, and a
// securityHandlerRevision of -1 is PDFium's answer for a document without a security handler.
struct PdfDocumentPdfium::Metadata {
  uintptr_t formHandle = 0;
  uintptr_t formInfo = 0;
  std::shared_ptr<PdfPageGeometries> pages;
  unsigned long permissions = 0;
  int securityHandlerRevision = -1;
};

namespace {

using Metadata = PdfDocumentPdfium::Metadata;

// Runs on the worker. The form-fill block lives outside the job: the form
// environment uses it until the document is closed.
Metadata readMetadata(uintptr_t document) {
  const pdfium::Api& api = PdfiumLibrary::api();
  auto* handle = fromAddress<pdfium::Document>(document);
  Metadata metadata;
  const int pageCount = api.FPDF_GetPageCount(handle);
  metadata.permissions = api.FPDF_GetDocPermissions(handle);
  metadata.securityHandlerRevision = api.FPDF_GetSecurityHandlerRevision(handle);
  // Zeroed, so that the callbacks in the block are null. Its first int, set to 1 below, is the
  // version of PDFium's form-fill structure.
  void* formInfo = std::calloc(1, pdfium::formFillInfoSize);
  if (!formInfo) throw std::bad_alloc();
  *static_cast<int*>(formInfo) = 1;
  pdfium::FormHandle* form = nullptr;
  // Reading the pages can raise after the form environment was made. Nobody else knows of it or
  // its block yet, so both are given back here, the environment first because it uses the block.
  // The document handle is left to fromPdfDocument.
  try {
    form = api.FPDFDOC_InitFormFillEnvironment(handle, formInfo);
    metadata.pages = PdfPageGeometries::read(document, pageCount);
  } catch (...) {
    if (form) api.FPDFDOC_ExitFormFillEnvironment(form);
    std::free(formInfo);
    throw;
  }
  metadata.formHandle = toAddress(form);
  metadata.formInfo = reinterpret_cast<uintptr_t>(formInfo);
  return metadata;
}

// Opening raises PdfException; a failed metadata job (a page PDFium cannot
// load) arrives as the text form of the PdfException it raised.
PdfException openingFailure(const PdfiumJobFailure& failure) {
  const QString text = QString::fromUtf8(failure.what());
  // The text form of an exception without a message is the bare prefix. If it stayed in the text,
  // the new exception would show it twice; a text that does not start with it is kept whole.
  const QString prefix = PdfException(QString()).toString();
  return PdfException(text.startsWith(prefix) ? text.sliced(prefix.size()) : text);
}

// Runs on the worker, after every job queued before it.
void closeDocument(uintptr_t document, uintptr_t formHandle, uintptr_t formInfo,
                   const std::function<void()>& disposeCallback) {
  const pdfium::Api& api = PdfiumLibrary::api();
  // The order matters. The form environment uses both the block and the document, so it goes
  // first; the callback comes last because it releases the memory PDFium may read until the close.
  // After a failed metadata job formHandle and formInfo are 0: the exit is then skipped, and free
  // ignores null.
  if (formHandle) api.FPDFDOC_ExitFormFillEnvironment(fromAddress<pdfium::FormHandle>(formHandle));
  std::free(reinterpret_cast<void*>(formInfo));
  api.FPDF_CloseDocument(fromAddress<pdfium::Document>(document));
  if (disposeCallback) disposeCallback();
}

// Pages may be asked their sizes after the close: the sizes not read yet
// are read first.
QFuture<void> queueClose(uintptr_t document, uintptr_t formHandle, uintptr_t formInfo,
                         std::function<void()> disposeCallback, std::shared_ptr<PdfPageGeometries> geometries = {}) {
  // The job holds all it needs by value, so the document object may be gone by the time it runs.
  return PdfiumWorker::instance().compute(
      [document, formHandle, formInfo, disposeCallback = std::move(disposeCallback), geometries = std::move(geometries)] {
        if (geometries) geometries->readSizesBeforeClose();
        closeDocument(document, formHandle, formInfo, disposeCallback);
      });
}

bool isSameFile(const QString& a, const QString& b) {
  const QFileInfo first(a);
  const QFileInfo second(b);
  // Canonical paths see through links and relative parts. Both files must exist, since Qt gives an
  // empty canonical path for a missing one and two of those would compare equal; a new output file
  // thus matches nothing.
  return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}

// Writing over a file the save reads would destroy the pages PDFium still
// loads from it lazily.
void refuseOverwritingSources(const QString& outputPath, const QString& sourceName,
                              const std::vector<PdfNativePage>& pages) {
  bool overwrites = isSameFile(outputPath, sourceName);
  for (const PdfNativePage& page : pages)
    overwrites = overwrites || (page.sourcePdfPath && isSameFile(outputPath, *page.sourcePdfPath));
  if (overwrites)
    throw PdfException(QStringLiteral("输出文件不能覆盖正在读取的 PDF 文件：") + outputPath);
}

}  // namespace

PdfDocumentPdfium::PdfDocumentPdfium(QString sourceName, uintptr_t document,
                                     std::function<void()> disposeCallback, uintptr_t formHandle,
                                     uintptr_t formInfo, std::optional<PdfPermissions> permissions)
    : _sourceName(std::move(sourceName)),
      _document(document),
      _disposeCallback(std::move(disposeCallback)),
      _formHandle(formHandle),
      _formInfo(formInfo),
      _permissions(permissions) {}

PdfDocumentPdfium::~PdfDocumentPdfium() {
  // A document dropped without dispose still has its handle closed, but nothing waits for that
  // job.
  if (!_isDisposed) startClose();
}

QCoro::Task<std::shared_ptr<PdfDocument>> PdfDocumentPdfium::fromPdfDocument(
    uintptr_t document, std::function<void()> disposeCallback, QString sourceName) {
  if (!document) throw PdfException(QStringLiteral("Failed to load PDF document."));
  QElapsedTimer stopwatch;
  stopwatch.start();
  pdfStageLog([&] { return QStringLiteral("stage=page_metadata.start source=") + sourceName; });
  std::optional<Metadata> metadata;
  try {
    QFuture<Metadata> reading =
        PdfiumWorker::instance().compute([document] { return readMetadata(document); });
    metadata = co_await reading;
  } catch (const PdfiumJobFailure& failure) {
    // The handle is open although no document object will own it.
    queueClose(document, 0, 0, std::move(disposeCallback));
    throw openingFailure(failure);
  }
  std::optional<PdfPermissions> permissions;
  if (metadata->securityHandlerRevision != -1) permissions = PdfPermissions{metadata->permissions};
  // The shared pointer has to exist before buildPages, which calls weak_from_this. The object now
  // answers for the handle and the callback.
  std::shared_ptr<PdfDocumentPdfium> built(
      new PdfDocumentPdfium(sourceName, document, std::move(disposeCallback), metadata->formHandle,
                            metadata->formInfo, permissions));
  try {
    built->buildPages(*metadata);
    built->count();
  } catch (...) {
    // This also sets _isDisposed, so that the destructor does not queue a second close when
    // `built` goes away.
    built->startClose();
    throw;
  }
  pdfStageLog([&] {
    return QStringLiteral("stage=page_metadata.complete source=%1 pages=%2 elapsedMs=%3")
        .arg(sourceName)
        .arg(metadata->pages->pageCount())
        .arg(stopwatch.elapsed());
  });
  co_return built;
}

void PdfDocumentPdfium::buildPages(const Metadata& metadata) {
  std::vector<std::shared_ptr<PdfPage>> pages;
  const int pageCount = metadata.pages->pageCount();
  pages.reserve(size_t(pageCount));
  // The pages get a weak pointer, because the document holds them in _pages and a shared one would
  // keep both alive for good.
  const std::weak_ptr<PdfDocumentPdfium> self = weak_from_this();
  for (int pageNumber = 1; pageNumber <= pageCount; ++pageNumber)
    pages.push_back(std::make_shared<PdfPagePdfium>(self, pageNumber, metadata.pages));
  _pages = std::move(pages);
  _geometries = metadata.pages;
  _geometries->readRestInBackground();
}

void PdfDocumentPdfium::count() {
  ++_activeDocumentCount;
  ++_openedDocumentCount;
  // Lets startClose lower the active number just once, and not at all for a document whose
  // building failed before it was counted.
  _counted = true;
}

QFuture<void> PdfDocumentPdfium::startClose() {
  // Set before the close is queued, so that no later call can put work on this handle behind the
  // close or queue another one.
  _isDisposed = true;
  if (_geometries) _geometries->stop();
  if (std::exchange(_counted, false)) {
    if (_activeDocumentCount > 0) --_activeDocumentCount;
    ++_disposedDocumentCount;
  }
  return queueClose(_document, _formHandle, _formInfo, std::move(_disposeCallback), _geometries);
}

QCoro::Task<> PdfDocumentPdfium::dispose() {
  if (_isDisposed) co_return;
  // Copied because this coroutine does not keep the object alive while it waits; the last log line
  // uses nothing but the copy.
  const QString source = _sourceName;
  pdfStageLog([&] {
    return QStringLiteral("stage=dispose.start source=%1 rss=%2").arg(source).arg(residentMemoryBytes());
  });
  QFuture<void> closing = startClose();
  co_await closing;
  pdfStageLog([&] {
    return QStringLiteral("stage=dispose.complete source=%1 rss=%2")
        .arg(source)
        .arg(residentMemoryBytes());
  });
}

QCoro::Task<std::vector<PdfOutlineNode>> PdfDocumentPdfium::loadOutline() {
  if (_isDisposed) co_return {};
  // The job gets the number rather than the object. A dispose that comes after this point queues
  // its close behind the job, so the handle is still open when the outline is read.
  const uintptr_t document = _document;
  QFuture<std::vector<PdfOutlineNode>> reading = PdfiumWorker::instance().compute(
      [document] { return PdfOutlineReader::read(PdfiumLibrary::api(), document); });
  co_return co_await reading;
}

QCoro::Task<> PdfDocumentPdfium::saveWithNativeObjects(QString outputPath,
                                                       std::vector<PdfNativePage> pages) {
  if (_isDisposed) throw std::logic_error("PDF 文档已经释放");
  // The document stays open after this save, so its geometries go along and are read in full
  // before the pages are rearranged.
  co_await save(std::move(outputPath), std::move(pages), _geometries);
}

QCoro::Task<> PdfDocumentPdfium::saveWithNativeObjectsAndDispose(QString outputPath,
                                                                 std::vector<PdfNativePage> pages) {
  if (_isDisposed) throw std::logic_error("PDF 文档已经释放");
  // Holds the document until the end, even if the caller lets go of it during the save.
  const std::shared_ptr<PdfDocumentPdfium> self = shared_from_this();
  if (_geometries) _geometries->stop();
  // Null geometries leave out the full reading that save otherwise does first. A failure is kept
  // as a value, so that the document is closed before it is raised again.
  auto saved = co_await tk::awaitOutcome(save(std::move(outputPath), std::move(pages), nullptr));
  co_await dispose();
  saved.rethrowIfFailed();
}

QCoro::Task<> PdfDocumentPdfium::saveWithNativeObjectsAndDispose(QString outputPath,
                                                                 std::vector<PdfNativePage> pages,
                                                                 std::vector<std::size_t> receiving,
                                                                 QCoro::Task<PageObjects> objects) {
  // The objects are awaited to their end in every outcome: making them may
  // use what the caller holds only until this returns.
  if (_isDisposed) {
    // A failure of the objects is dropped here, so that the caller gets the logic_error in either
    // case.
    co_await tk::awaitOutcome(std::move(objects));
    throw std::logic_error("PDF 文档已经释放");
  }
  const std::shared_ptr<PdfDocumentPdfium> self = shared_from_this();
  if (_geometries) _geometries->stop();
  auto saved = co_await tk::awaitOutcome(
      saveWhileObjectsAreMade(std::move(outputPath), std::move(pages), std::move(receiving), std::move(objects)));
  co_await dispose();
  saved.rethrowIfFailed();
}

// Lets the worker prepare the output while the page objects are still being made; a second job
// then finishes or abandons the save. Both jobs share one PdfNativeSaveJob, which carries the
// state from the first to the second.
QCoro::Task<> PdfDocumentPdfium::saveWhileObjectsAreMade(QString outputPath, std::vector<PdfNativePage> pages,
                                                         std::vector<std::size_t> receiving,
                                                         QCoro::Task<PageObjects> objects) {
  // C++ allows no co_await inside a catch block, so the refusal is kept and the objects are
  // awaited after it.
  std::exception_ptr refused;
  try {
    refuseOverwritingSources(outputPath, _sourceName, pages);
  } catch (...) {
    refused = std::current_exception();
  }
  if (refused) {
    co_await tk::awaitOutcome(std::move(objects));
    std::rethrow_exception(refused);
  }
  qInfo().noquote() << QStringLiteral("[FoliraNativeSave] 提交 PDFium worker：output=%1, pages=%2")
                           .arg(outputPath)
                           .arg(pages.size());
  const auto job = std::make_shared<PdfNativeSaveJob>(PdfiumLibrary::api(), fromAddress<pdfium::Document>(_document));
  QFuture<void> preparing = PdfiumWorker::instance().compute(
      [job, outputPath, pages = std::move(pages), receiving = std::move(receiving)]() mutable {
        job->prepare(outputPath, std::move(pages), receiving);
      });
  // The objects come before `preparing`: a failed preparation raises at its co_await, and would
  // otherwise leave this method while the objects are still being made.
  tk::Outcome<PageObjects> made = co_await tk::awaitOutcome(std::move(objects));
  co_await preparing;
  // Read before `made` is moved into the job, and raised only once that job has abandoned the
  // save.
  const std::exception_ptr unmade = made.error();
  QFuture<void> finishing = PdfiumWorker::instance().compute([job, outputPath, made = std::move(made)]() mutable {
    if (made) job->finish(outputPath, std::move(made).take());
    else job->abandon();
  });
  co_await finishing;
  if (unmade) std::rethrow_exception(unmade);
  qInfo().noquote() << QStringLiteral("[FoliraNativeSave] PDFium worker 已返回：output=") + outputPath;
}

QCoro::Task<> PdfDocumentPdfium::save(QString outputPath, std::vector<PdfNativePage> pages,
                                      std::shared_ptr<PdfPageGeometries> geometries) {
  refuseOverwritingSources(outputPath, _sourceName, pages);
  qInfo().noquote() << QStringLiteral("[FoliraNativeSave] 提交 PDFium worker：output=%1, pages=%2")
                           .arg(outputPath)
                           .arg(pages.size());
  PdfNativeSaveMessage message{
      .document = _document, .outputPath = outputPath, .pages = std::move(pages)};
  // The save arranges the document's own pages anew.
  // The job runs once: it takes the pages rather than copying them.
  QFuture<void> saving = PdfiumWorker::instance().compute([message = std::move(message), geometries = std::move(geometries)]() mutable {
    // Has to come before the run, which rearranges the pages the geometries are read from.
    if (geometries) geometries->readAllOnWorker();
    PdfNativeSaveJob::run(std::move(message));
  });
  co_await saving;
  qInfo().noquote() << QStringLiteral("[FoliraNativeSave] PDFium worker 已返回：output=") + outputPath;
}
