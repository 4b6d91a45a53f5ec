/*
 * Draws one region of a page into the caller's buffer through PDFium. runCaught wraps run and
 * turns its exceptions into text. run loads the page, wraps the buffer in a bitmap, fills the
 * background, then draws the page and, if asked for, the form content on top.
 */
#include "folira/pdfium/pdf_render_job.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdfium_handle.h"
#include "folira/pdfium/pdfium_library.h"

namespace {

std::atomic<quint64> startedRenders{0};

}  // namespace

quint64 PdfRenderJob::startedRenderCount() { return startedRenders.load(); }

bool PdfRenderJob::run() const {
  if (cancelFlag->load()) return false;
  startedRenders.fetch_add(1);
  const pdfium::Api& api = PdfiumLibrary::api();
  const PdfiumHandle<pdfium::Page> page = loadPdfiumPage(api, document, pageNumber);
  // Rows are packed at four bytes a pixel, so the buffer must hold at least width * height * 4
  // bytes.
  const PdfiumHandle<pdfium::Bitmap> bitmap(
      api.FPDFBitmap_CreateEx(width, height, pdfium::bitmapFormatBgra, buffer.get(), width * 4),
      api.FPDFBitmap_Destroy);
  if (!bitmap)
    throw PdfException(QStringLiteral("FPDFBitmap_CreateEx(%1, %2) failed.").arg(width).arg(height));
  api.FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, backgroundColor);
  if (cancelFlag->load()) return false;
  const bool withAnnotations = annotationRenderingMode != PdfAnnotationRenderingMode::none;
  // The whole page is sized to fullWidth by fullHeight and shifted, so its pixel (x, y) lands on
  // the bitmap's top-left corner.
  api.FPDF_RenderPageBitmap(bitmap.get(), page.get(), -x, -y, fullWidth, fullHeight, 0,
                            withAnnotations ? pdfium::renderFlagAnnotations : 0);
  if (cancelFlag->load()) return false;
  if (formHandle && annotationRenderingMode == PdfAnnotationRenderingMode::annotationAndForms)
    api.FPDF_FFLDraw(fromAddress<pdfium::FormHandle>(formHandle), bitmap.get(), page.get(), -x, -y,
                     fullWidth, fullHeight, 0, 0);
  return true;
}

PdfRenderJob::Outcome PdfRenderJob::runCaught() const {
  try {
    return {run(), {}};
  } catch (const std::exception& failure) {
    return {false, QString::fromUtf8(failure.what())};
  }
}
