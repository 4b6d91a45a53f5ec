/*
 * Loads a page's text in two stages: a worker job reads the plain result, then fromResult() builds
 * the text object and its fragments after the await. Between the stages only a
 * PdfPageTextBuilder::Result travels, so no PDFium handle leaves the job. The document handle must
 * stay open until the job has run.
 */
#include "folira/pdfium/pdf_page_text_pdfium.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_rects_ext.h"
#include "folira/pdfium/pdfium_handle.h"
#include "folira/pdfium/pdfium_library.h"
#include "folira/pdfium/pdfium_page_reading.h"
#include "folira/pdfium/pdfium_worker.h"

#include <QCoroFuture>

PdfPageTextBuilder::Result PdfPageTextPdfium::readResult(uintptr_t document, int pageNumber,
                                                         const PdfPage::TextBoxesWanted& wanted) {
  // Held in a local so that the page outlives the reading done through its raw pointer.
  const PdfiumHandle<pdfium::Page> page = loadPdfiumPage(PdfiumLibrary::api(), document, pageNumber);
  return PdfiumPageReading::textOf(page.get(), pageNumber, wanted);
}

PdfPageTextFragmentPdfium::PdfPageTextFragmentPdfium(std::weak_ptr<PdfPageText> pageText, int index,
                                                     int length, PdfRect bounds,
                                                     std::vector<PdfRect> charRects)
    : _pageText(std::move(pageText)),
      _index(index),
      _length(length),
      _bounds(bounds),
      _charRects(std::move(charRects)) {}

PdfPageTextPdfium::PdfPageTextPdfium(int pageNumber, QString fullText)
    : _pageNumber(pageNumber), _fullText(std::move(fullText)) {}

QCoro::Task<std::shared_ptr<PdfPageText>> PdfPageTextPdfium::_loadText(int pageNumber, uintptr_t document,
                                                                        PdfPage::TextBoxesWanted wanted) {
  auto loading = _load(pageNumber, document, std::move(wanted));
  const PdfPageTextBuilder::Result result = co_await loading;
  co_return fromResult(pageNumber, result);
}

QCoro::Task<PdfPageTextBuilder::Result> PdfPageTextPdfium::_load(int pageNumber, uintptr_t document,
                                                                  PdfPage::TextBoxesWanted wanted) {
  // Answered without a worker job, as an empty text with no fragments.
  if (!document) co_return PdfPageTextBuilder::Result{};
  // `wanted` moves into the job and is called there, so it must not rely on the caller's thread.
  QFuture<PdfPageTextBuilder::Result> reading = PdfiumWorker::instance().compute(
      [document, pageNumber, wanted = std::move(wanted)] { return readResult(document, pageNumber, wanted); });
  co_return co_await reading;
}

std::shared_ptr<PdfPageTextPdfium> PdfPageTextPdfium::fromResult(
    int pageNumber, const PdfPageTextBuilder::Result& result) {
  auto text = std::make_shared<PdfPageTextPdfium>(pageNumber, result.fullText);
  // Weak, because the text owns its fragments and a strong pointer back would keep both alive
  // forever. It needs the finished shared pointer, so the constructor cannot build the fragments.
  const std::weak_ptr<PdfPageText> owner = text;
  int start = 0;
  for (const int length : result.fragments) {
    // Lengths 5, 1 and 3 cut the boxes at 0 to 5, 5 to 6 and 6 to 9; their sum must not exceed the
    // number of boxes.
    std::vector<PdfRect> boxes(result.charRects.begin() + start,
                               result.charRects.begin() + start + length);
    const PdfRect bounds = PdfRectsExt::boundingRect(boxes);
    text->_fragments.push_back(
        std::make_shared<PdfPageTextFragmentPdfium>(owner, start, length, bounds, std::move(boxes)));
    start += length;
  }
  return text;
}
