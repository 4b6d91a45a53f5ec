#include "folira/pdfium/pdf_page_text_pdfium.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_rects_ext.h"
#include "folira/pdfium/pdfium_handle.h"
#include "folira/pdfium/pdfium_library.h"
#include "folira/pdfium/pdfium_worker.h"

#include <QCoroFuture>

namespace {

// PDFium gives one UTF-16 code unit per character index.
QString rawTextOf(const pdfium::Api& api, pdfium::TextPage* textPage, int count) {
  std::vector<unsigned short> units(size_t(count) + 1, 0);
  api.FPDFText_GetText(textPage, 0, count, units.data());
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(units.data()), count);
}

// The page text alone: the builder's text does not depend on the boxes.
PdfPageTextBuilder::Result textWithoutBoxes(const QString& raw) {
  const auto noBox = [](int) { return PdfRect{}; };
  const auto noOrigin = [](int) { return std::optional<double>(); };
  return {.charRects = {}, .fragments = {}, .fullText = PdfPageTextBuilder::_loadInternal(raw, noBox, noOrigin).fullText};
}

}  // namespace

PdfPageTextBuilder::Result PdfPageTextPdfium::readResult(uintptr_t document, int pageNumber,
                                                         const PdfPage::TextBoxesWanted& wanted) {
  const PdfiumHandle<pdfium::Page> page = loadPdfiumPage(PdfiumLibrary::api(), document, pageNumber);
  return readLoadedResult(page.get(), pageNumber, wanted);
}

PdfPageTextBuilder::Result PdfPageTextPdfium::readLoadedResult(pdfium::Page* page, int pageNumber,
                                                               const PdfPage::TextBoxesWanted& wanted) {
  const pdfium::Api& api = PdfiumLibrary::api();
  const PdfiumHandle<pdfium::TextPage> textPage = loadPdfiumTextPage(api, page);
  const int count = textPage ? api.FPDFText_CountChars(textPage.get()) : -1;
  if (count < 0) throw PdfException(QStringLiteral("FPDFText_LoadPage(%1) failed.").arg(pageNumber));
  const QString raw = rawTextOf(api, textPage.get(), count);
  if (wanted) {
    PdfPageTextBuilder::Result text = textWithoutBoxes(raw);
    if (!wanted(text.fullText)) return text;
  }
  const auto boxAt = [&](int index) {
    double left = 0, right = 0, bottom = 0, top = 0;
    api.FPDFText_GetCharBox(textPage.get(), index, &left, &right, &bottom, &top);
    return PdfRect{left, top, right, bottom};
  };
  const auto originYAt = [&](int index) -> std::optional<double> {
    double x = 0, y = 0;
    if (!api.FPDFText_GetCharOrigin(textPage.get(), index, &x, &y)) return std::nullopt;
    return y;
  };
  return PdfPageTextBuilder::_loadInternal(raw, boxAt, originYAt);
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
  if (!document) co_return PdfPageTextBuilder::Result{};
  QFuture<PdfPageTextBuilder::Result> reading = PdfiumWorker::instance().compute(
      [document, pageNumber, wanted = std::move(wanted)] { return readResult(document, pageNumber, wanted); });
  co_return co_await reading;
}

std::shared_ptr<PdfPageTextPdfium> PdfPageTextPdfium::fromResult(
    int pageNumber, const PdfPageTextBuilder::Result& result) {
  auto text = std::make_shared<PdfPageTextPdfium>(pageNumber, result.fullText);
  const std::weak_ptr<PdfPageText> owner = text;
  int start = 0;
  for (const int length : result.fragments) {
    std::vector<PdfRect> boxes(result.charRects.begin() + start,
                               result.charRects.begin() + start + length);
    const PdfRect bounds = PdfRectsExt::boundingRect(boxes);
    text->_fragments.push_back(
        std::make_shared<PdfPageTextFragmentPdfium>(owner, start, length, bounds, std::move(boxes)));
    start += length;
  }
  return text;
}
