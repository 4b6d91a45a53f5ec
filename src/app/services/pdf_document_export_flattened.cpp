/*
 * Turns a document snapshot into a PDF in which each page is one JPEG picture. For each page,
 * _exportFlattenedAsync picks a plain render or a composed one with annotations, and both end in a
 * request that _encodeFlattenedPageJpeg handles on a worker thread. The JPEGs go to a temporary
 * folder in page order, the PDF is built there from them, and only then is it copied to the output
 * path. Cancelling is tested between the steps and unwinds as an exception.
 */
#include "services/pdf_document_export_service.h"

#include "folira/pdfium/pdf_document.h"
#include "services/pdf_export_cancellation_token.h"
#include "utils/replace_file_with_copy.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cmath>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace {

// The sizes of one page of the flattened file in pixels.
struct PageRaster {
  // Keep this order of declaration: sx and sy are computed from pixels, and content and
  // contentOffset from the scales. With a total width of 600 on 1200 pixels sx is 2, so a width of
  // 500 becomes 1000 pixels.
  QSize pixels;
  double sx = 1;
  double sy = 1;
  QSize content;
  QPointF contentOffset;

  // content is in whole pixels and at least 1 by 1, while contentOffset keeps its fraction.
  explicit PageRaster(const PdfExportPageSnapshot& page)
      : pixels(PdfDocumentExportService::_pagePixelSize(page.totalWidth(), page.totalHeight())),
        sx(pixels.width() / page.totalWidth()),
        sy(pixels.height() / page.totalHeight()),
        content(std::max(1, int(std::lround(page.width * sx))), std::max(1, int(std::lround(page.height * sy)))),
        contentOffset(page.kuotuLeft * sx, page.marginTop * sy) {}
};

void testToken(const PdfDocumentExportService::Token& token) {
  if (token) token->throwIfCancelled();
}

void report(const PdfDocumentExportService::ProgressCallback& progress, double fraction, const QString& stage) {
  if (progress) progress(std::clamp(fraction, 0.0, 1.0), stage);
}

// A short write counts as a failure, and the flush brings out errors in buffered data before the
// file closes.
void writeExportFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
    throw std::runtime_error(("写入文件失败：" + path + "：" + file.errorString()).toStdString());
}

QString pageFileName(int index) { return QStringLiteral("page_%1.jpg").arg(index, 4, 10, QLatin1Char('0')); }

}  // namespace

// Margins do not rule a page out, because the encoder can place a plain render on a larger white
// page by itself.
bool PdfDocumentExportService::_canUseNativeFlattenedFastPath(const PdfExportPageSnapshot& page) {
  return !page.isExtension && (!page.exPage || !page.exPage->picturePath) && !page.hasAnnotations();
}

// Runs on a worker thread and works only on the request it owns; an exception reaches whoever
// awaits the future.
QByteArray PdfDocumentExportService::_encodeFlattenedPageJpeg(JpegEncodingRequest request) {
  QImage image = std::move(request.pixels);
  const bool placed = request.sourceWidth == request.targetWidth && request.sourceHeight == request.targetHeight &&
                      request.leftOffset == 0 && request.topOffset == 0;
  if (!placed) {
    // The memcpy below checks no bounds, so an image reaching past the right or bottom edge is
    // refused first.
    if (request.leftOffset + request.sourceWidth > request.targetWidth ||
        request.topOffset + request.sourceHeight > request.targetHeight)
      throw std::range_error("页面图像超出目标范围");
    QImage target(request.targetWidth, request.targetHeight, image.format());
    target.fill(Qt::white);
    // Raw copying at 4 bytes per pixel needs a 32-bit image format. With a leftOffset of 100 each
    // row starts at byte 400 of the target row.
    const qsizetype rowBytes = qsizetype(request.sourceWidth) * 4;
    for (int row = 0; row < request.sourceHeight; ++row)
      std::memcpy(target.scanLine(request.topOffset + row) + qsizetype(request.leftOffset) * 4, image.constScanLine(row),
                  rowBytes);
    image = std::move(target);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPEG");
  writer.setQuality(request.quality);
  if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
    throw std::runtime_error(("页面图像编码失败：" + writer.errorString()).toStdString());
  return bytes;
}

void PdfDocumentExportService::_writeFlattenedPdfFile(FlattenedPdfRequest request) {
  JpegPagesPdfWriter::write(request.outputPath, request.pages);
}

// Renders only the content area and leaves the margins to the encoder. The returned task holds a
// future that is already started, which the caller must await to get the bytes.
QCoro::Task<PdfDocumentExportService::_FlattenedPageEncodingTask>
PdfDocumentExportService::_startNativePageJpegEncodingAsync(std::shared_ptr<PdfDocument> document, Token token,
                                                            QString path, int pageIndex, PdfExportPageSnapshot page) {
  testToken(token);
  const PageRaster raster(page);
  QImage pixels = co_await _renderPageImageAsync(document, page, raster.content.height(), raster.content.width(), token);
  // Initialisers run in the order written, so the size is read before pixels is moved away.
  JpegEncodingRequest request{.sourceWidth = pixels.width(),
                              .sourceHeight = pixels.height(),
                              .targetWidth = raster.pixels.width(),
                              .targetHeight = raster.pixels.height(),
                              .leftOffset = int(std::lround(page.kuotuLeft * raster.sx)),
                              .topOffset = int(std::lround(page.marginTop * raster.sy)),
                              .pixels = std::move(pixels)};
  co_return _FlattenedPageEncodingTask{pageIndex, path, QtConcurrent::run(_encodeFlattenedPageJpeg, std::move(request))};
}

// Awaiting the future rethrows an encoder error here. Pages fill the first 0.8 of the progress:
// finishing index 1 of 4 pages reports 2 / 4 * 0.8 = 0.4, the same as starting index 2, so the
// value does not jump back.
QCoro::Task<> PdfDocumentExportService::_completeFlattenedEncodingTaskAsync(_FlattenedPageEncodingTask task,
                                                                            int pageCount, ProgressCallback progress,
                                                                            Token token) {
  const QByteArray bytes = co_await task.encoding;
  testToken(token);
  writeExportFile(task.imagePath, bytes);
  testToken(token);
  report(progress, double(task.pageIndex + 1) / pageCount * 0.8,
         QStringLiteral("已完成第 %1 页").arg(task.pageIndex + 1));
}

QCoro::Task<PdfDocumentExportService::JpegEncodingRequest> PdfDocumentExportService::_composePageAsync(
    std::shared_ptr<PdfDocument> document, QString studySetDir, PdfExportPageSnapshot page, Token token) {
  testToken(token);
  const PageRaster raster(page);
  QImage background = co_await _renderPageImageAsync(document, page, raster.content.height(), raster.content.width(), token);
  testToken(token);
  // Opaque from the start: the encoder takes it as it is.
  QImage composed(raster.pixels, QImage::Format_RGB32);
  if (composed.isNull()) throw std::logic_error("页面图像编码失败");
  composed.fill(Qt::white);
  {
    // The painter has its own block because it must end before composed is moved into the request.
    QPainter canvas(&composed);
    canvas.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The rectangle has the unrounded size, so the render is stretched by a fraction of a pixel to
    // line up with annotations painted at the same scale.
    canvas.drawImage(QRectF(raster.contentOffset, QSizeF(page.width * raster.sx, page.height * raster.sy)), background);
    background = QImage();
    // Snapshot coordinates count from the corner of the content, not from the corner of the page
    // with its margins.
    canvas.translate(raster.contentOffset);
    co_await _paintSnapshotContentAsync(canvas, studySetDir, page, raster.sx, raster.sy);
    testToken(token);
  }
  testToken(token);
  co_return JpegEncodingRequest{.sourceWidth = composed.width(),
                                .sourceHeight = composed.height(),
                                .targetWidth = composed.width(),
                                .targetHeight = composed.height(),
                                .pixels = std::move(composed)};
}

// Composes like _startComposedPageJpegEncodingAsync, but waits for the encoding and returns the
// bytes themselves.
QCoro::Task<QByteArray> PdfDocumentExportService::_composePageJpegAsync(std::shared_ptr<PdfDocument> document,
                                                                        QString studySetDir, PdfExportPageSnapshot page,
                                                                        Token token) {
  JpegEncodingRequest request = co_await _composePageAsync(document, studySetDir, page, token);
  const QByteArray bytes = co_await QtConcurrent::run(_encodeFlattenedPageJpeg, std::move(request));
  testToken(token);
  co_return bytes;
}

// All painting is done when this returns; only the JPEG encoding may still be running.
QCoro::Task<PdfDocumentExportService::_FlattenedPageEncodingTask>
PdfDocumentExportService::_startComposedPageJpegEncodingAsync(std::shared_ptr<PdfDocument> document,
                                                              QString studySetDir, Token token, QString path,
                                                              int pageIndex, PdfExportPageSnapshot page) {
  JpegEncodingRequest request = co_await _composePageAsync(document, studySetDir, page, token);
  co_return _FlattenedPageEncodingTask{pageIndex, path, QtConcurrent::run(_encodeFlattenedPageJpeg, std::move(request))};
}

QCoro::Task<> PdfDocumentExportService::_exportFlattenedAsync(PdfDocumentExportSnapshot snapshot, QString outputPath,
                                                              ProgressCallback progress, Token token) {
  testToken(token);
  // Private to this user and removed with everything in it however the
  // export ends.
  QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("vorazo_flattened_pdf_XXXXXX")));
  if (!folder.isValid()) throw std::runtime_error(("无法创建临时目录：" + folder.errorString()).toStdString());
  testToken(token);
  // Opened before the try block: if this throws there is no document to dispose, and the folder
  // goes with its destructor.
  const std::shared_ptr<PdfDocument> document = co_await PdfDocument::openFile(snapshot.sourcePdfPath);
  std::deque<_FlattenedPageEncodingTask> queue;
  std::exception_ptr failure;
  try {
    const int n = int(snapshot.pages.size());
    FlattenedPdfRequest request{folder.filePath(QStringLiteral("output.pdf")), {}};
    for (int i = 0; i < n; ++i) {
      const PdfExportPageSnapshot& page = snapshot.pages[i];
      testToken(token);
      const QString path = folder.filePath(pageFileName(i));
      request.pages.push_back({path, page.totalWidth(), page.totalHeight()});
      report(progress, double(i) / n * 0.8, QStringLiteral("正在合成第 %1 页").arg(i + 1));
      // A page is composed while the one before it is encoded: at most two
      // encodings are ever outstanding, and the files come in page order.
      queue.push_back(_canUseNativeFlattenedFastPath(page)
                          ? co_await _startNativePageJpegEncodingAsync(document, token, path, i, page)
                          : co_await _startComposedPageJpegEncodingAsync(document, snapshot.studySetDir, token, path,
                                                                         i, page));
      // Index 0 is thus written only after index 1 has been queued. Waiting here also limits how
      // many full page images are held in memory.
      if (queue.size() >= 2) {
        co_await _completeFlattenedEncodingTaskAsync(std::move(queue.front()), n, progress, token);
        queue.pop_front();
      }
    }
    // At most one task is left here, and none when the snapshot has no pages.
    for (; !queue.empty(); queue.pop_front())
      co_await _completeFlattenedEncodingTaskAsync(std::move(queue.front()), n, progress, token);
    report(progress, 0.82, QStringLiteral("正在生成 PDF 文件"));
    testToken(token);
    const QString written = request.outputPath;
    co_await QtConcurrent::run(_writeFlattenedPdfFile, std::move(request));
    testToken(token);
    report(progress, 0.98, QStringLiteral("正在完成文件写入"));
    // outputPath is not touched before this, so an export cancelled or failed earlier leaves an
    // existing file as it was. The token is no longer tested from here on.
    replaceFileWithCopy(written, outputPath);
    report(progress, 1.0, QStringLiteral("导出完成"));
  } catch (...) {
    // co_await is not allowed in a catch handler, so the exception is kept and rethrown after the
    // asynchronous clean-up.
    failure = std::current_exception();
  }
  // Encodings still running are not waited for; their results are dropped.
  for (_FlattenedPageEncodingTask& task : queue) task.encoding.cancel();
  co_await document->dispose();
  if (!folder.remove()) qWarning().noquote() << QStringLiteral("清理扁平化 PDF 临时文件失败：") + folder.path();
  if (failure) std::rethrow_exception(failure);
}
