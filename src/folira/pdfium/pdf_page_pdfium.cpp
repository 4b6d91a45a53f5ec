/*
 * Represents one page of an open document: geometry is answered from stored or shared values,
 * while drawing, text and links are read by jobs on the PdfiumWorker. A render request is first
 * turned into a PdfRenderJob with its own pixel buffer, then queued by priority, and the finished
 * buffer is moved into the image. The page holds its document weakly, so each operation locks it
 * first and keeps that pointer across its awaits. The lock keeps the object alive but does not
 * stop it from being disposed, which is why disposal is tested separately before a handle goes to
 * the worker.
 */
#include "folira/pdfium/pdf_page_pdfium.h"

#include "folira/pdfium/pdf_document_pdfium.h"
#include "folira/pdfium/pdf_image_pdfium.h"
#include "folira/pdfium/pdf_link_reader.h"
#include "folira/pdfium/pdf_page_geometries.h"
#include "folira/pdfium/pdf_page_render_cancellation_token_pdfium.h"
#include "folira/pdfium/pdf_page_text_pdfium.h"
#include "folira/pdfium/pdf_render_job.h"
#include "folira/pdfium/pdf_stage_log.h"
#include "folira/pdfium/pdfium_library.h"
#include "folira/pdfium/pdfium_worker.h"

#include <QCoroFuture>
#include <QElapsedTimer>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Truncates toward zero, so 612.9 becomes 612. The range is tested first because converting an
// infinite, NaN or too large double to int is undefined.
std::optional<int> toPixels(double value) {
  if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<int>::max()) return std::nullopt;
  return int(value);
}

// The job of a render request, or none when its sizes cannot make a bitmap
// within the byte budget. Sizes are computed in 64 bits.
std::optional<PdfRenderJob> renderJobFor(const PdfPageRenderRequest& request) {
  const std::optional<int> fullWidth = toPixels(request.fullWidth);
  const std::optional<int> fullHeight = toPixels(request.fullHeight);
  if (!fullWidth || !fullHeight) return std::nullopt;
  // An explicit width or height replaces the truncated full size only for the bitmap; the job
  // still gets the full size for scaling the page.
  const int width = request.width.value_or(*fullWidth);
  const int height = request.height.value_or(*fullHeight);
  if (width <= 0 || height <= 0) return std::nullopt;
  const qint64 byteCount = qint64(width) * qint64(height) * 4;
  // The limit itself still passes: 8192 x 8192 pixels at 4 bytes are exactly 256 MiB.
  if (byteCount > PdfPagePdfium::kMaxRenderBytes) return std::nullopt;
  PdfRenderJob job;
  job.backgroundColor = request.backgroundColor;
  // Shared ownership lets the worker's copy of the job write the same pixels that render() later
  // hands to the image. The array starts uninitialised.
  job.buffer = std::shared_ptr<uint8_t[]>(new uint8_t[size_t(byteCount)]);
  job.fullHeight = *fullHeight;
  job.fullWidth = *fullWidth;
  job.height = height;
  job.width = width;
  job.x = request.x;
  job.y = request.y;
  return job;
}

// Answers null when the request has no token. The pointer is borrowed from the request, so it is
// valid only while the request lives.
PdfPageRenderCancellationTokenPdfium* ownTokenOf(const PdfPageRenderRequest& request) {
  if (!request.cancellationToken) return nullptr;
  auto* token = dynamic_cast<PdfPageRenderCancellationTokenPdfium*>(request.cancellationToken.get());
  if (!token)
    throw std::invalid_argument(
        "cancellationToken: cancellationToken must be created by "
        "PdfPage.createCancellationToken().");
  return token;
}

// Writes the first-render lines for the render that placed the document's
// mark; every other render writes none.
class FirstRenderLog {
 public:
  FirstRenderLog(bool active, QString source, int pageNumber)
      : _active(active), _source(std::move(source)), _pageNumber(pageNumber) {
    // Started on construction, so elapsedMs also covers the size check and the wait in the worker
    // queue.
    _stopwatch.start();
  }

  void start(int width, int height) const {
    write([&] { return QStringLiteral("start source=%1 page=%2 width=%3 height=%4").arg(_source).arg(_pageNumber).arg(width).arg(height); });
  }
  void finish(const char* outcome, const QString& error = {}) const {
    write([&] {
      QString line = QStringLiteral("%1 source=%2 page=%3 elapsedMs=%4")
                         .arg(QLatin1String(outcome), _source)
                         .arg(_pageNumber)
                         .arg(_stopwatch.elapsed());
      // Appended after the placeholders are filled, so a percent sign in the error text is not
      // taken for one.
      if (!error.isEmpty()) line += QStringLiteral(" error=") + error;
      return line;
    });
  }

 private:
  // Takes a callable rather than a string, so an inactive log formats nothing.
  template <typename MakeLine>
  void write(MakeLine makeLine) const {
    if (_active) pdfStageLog([&] { return QStringLiteral("stage=first_render.") + makeLine(); });
  }

  bool _active;
  QString _source;
  int _pageNumber;
  QElapsedTimer _stopwatch;
};

}  // namespace

// Leaves _geometries null, which is what makes the accessors answer the given geometry.
PdfPagePdfium::PdfPagePdfium(std::weak_ptr<PdfDocumentPdfium> document, int pageNumber,
                             const PdfPageGeometry& geometry)
    : _document(std::move(document)),
      _pageNumber(pageNumber),
      _given(geometry) {}

PdfPagePdfium::PdfPagePdfium(std::weak_ptr<PdfDocumentPdfium> document, int pageNumber,
                             std::shared_ptr<PdfPageGeometries> geometries)
    : _document(std::move(document)),
      _pageNumber(pageNumber),
      _geometries(std::move(geometries)) {}

// A non-null _geometries wins over _given, the same choice width() and height() make for their
// single values.
PdfPageGeometry PdfPagePdfium::_geometry() const {
  return _geometries ? _geometries->of(_pageNumber) : _given;
}

PdfPageRotation PdfPagePdfium::rotation() const { return pdfPageRotationFromIndex(_geometry().rotation); }

// Page 3 gives "pdf:3". Being static, it yields the key without a page object.
QString PdfPagePdfium::stablePageKeyOf(int pageNumber) {
  return QStringLiteral("pdf:") + QString::number(pageNumber);
}

QString PdfPagePdfium::stablePageKey() const { return stablePageKeyOf(_pageNumber); }

// Unlike openDocument(), this also answers a disposed document as long as something still owns it.
std::shared_ptr<PdfDocument> PdfPagePdfium::document() const { return _document.lock(); }

std::shared_ptr<PdfDocumentPdfium> PdfPagePdfium::openDocument() const {
  std::shared_ptr<PdfDocumentPdfium> document = _document.lock();
  return document && !document->isDisposed() ? document : nullptr;
}

std::shared_ptr<PdfPageRenderCancellationToken> PdfPagePdfium::createCancellationToken() {
  return std::make_shared<PdfPageRenderCancellationTokenPdfium>();
}

QCoro::Task<std::shared_ptr<PdfImage>> PdfPagePdfium::render(PdfPageRenderRequest request) {
  // Checked before the document, so a foreign token raises even when the document is gone. Since
  // this is a coroutine, the exception reaches the caller through the returned task.
  PdfPageRenderCancellationTokenPdfium* token = ownTokenOf(request);
  const std::shared_ptr<PdfDocumentPdfium> document = _document.lock();
  if (!document) co_return std::shared_ptr<PdfImage>();
  // Created before the size check, so that a refused size is logged as an error too, without a
  // start line.
  const FirstRenderLog log(document->markFirstRender(), document->sourceName(), _pageNumber);
  std::optional<PdfRenderJob> job = renderJobFor(request);
  if (!job) {
    log.finish("error", QStringLiteral("render size out of range"));
    co_return std::shared_ptr<PdfImage>();
  }
  log.start(job->width, job->height);
  // A fresh flag for this render, made before attach(), which sets it at once for a token that was
  // already cancelled. The test below then queues no job at all.
  job->cancelFlag = std::make_shared<std::atomic_bool>(false);
  job->document = document->document();
  job->formHandle = document->formHandle();
  job->pageNumber = _pageNumber;
  // The request holds the token alive until the job answered.
  if (token) token->attach(job->cancelFlag);
  PdfRenderJob::Outcome outcome;
  if (!job->cancelFlag->load() && !document->isDisposed()) {
    // The lambda owns a copy of the job, but its buffer and cancel flag are shared pointers: the
    // pixels land in the buffer held here, and a cancel() during the wait reaches the running job.
    QFuture<PdfRenderJob::Outcome> rendering =
        PdfiumWorker::instance().computeRanked(request.priority, [job = *job] { return job.runCaught(); });
    outcome = co_await rendering;
  }
  // From here on a cancel() only marks the token; this render's flag is no longer reachable
  // through it.
  if (token) token->detach();
  if (!outcome.error.isEmpty()) {
    log.finish("error", outcome.error);
    co_return std::shared_ptr<PdfImage>();
  }
  if (!outcome.drawn) {
    log.finish("cancelled");
    co_return std::shared_ptr<PdfImage>();
  }
  log.finish("complete");
  co_return std::make_shared<PdfImagePdfium>(job->width, job->height, std::move(job->buffer));
}

QCoro::Task<std::shared_ptr<PdfPageText>> PdfPagePdfium::loadText() { return loadTextIf({}); }

QCoro::Task<std::shared_ptr<PdfPageText>> PdfPagePdfium::loadTextIf(TextBoxesWanted wanted) {
  const std::shared_ptr<PdfDocumentPdfium> document = openDocument();
  // A missing or disposed document becomes handle 0, which the text loader answers with an empty
  // text object, not with null.
  const uintptr_t handle = document ? document->document() : 0;
  auto loading = PdfPageTextPdfium::_loadText(_pageNumber, handle, std::move(wanted));
  co_return co_await loading;
}

QCoro::Task<std::vector<PdfLink>> PdfPagePdfium::loadLinks() {
  const std::shared_ptr<PdfDocumentPdfium> document = openDocument();
  if (!document) co_return {};
  const uintptr_t handle = document->document();
  // Copied to a local so that the worker jobs capture plain values and not this page.
  const int pageNumber = _pageNumber;
  // Annotation links and web links are read by two jobs, so disposal can be noticed between them.
  // In that case the annotation links alone are returned; otherwise they come first in the result.
  QFuture<std::vector<PdfLink>> reading = PdfiumWorker::instance().compute(
      [handle, pageNumber] { return PdfLinkReader::annotationLinks(PdfiumLibrary::api(), handle, pageNumber); });
  std::vector<PdfLink> links = co_await reading;
  // The document may have been disposed while the first job ran.
  if (document->isDisposed()) co_return links;
  reading = PdfiumWorker::instance().compute(
      [handle, pageNumber] { return PdfLinkReader::webLinks(PdfiumLibrary::api(), handle, pageNumber); });
  std::vector<PdfLink> webLinks = co_await reading;
  links.insert(links.end(), std::make_move_iterator(webLinks.begin()), std::make_move_iterator(webLinks.end()));
  co_return links;
}
