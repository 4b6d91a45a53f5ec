/*
 * Reads a loaded page's geometry and text out of PDFium and hands the text to PdfPageTextBuilder.
 * The text comes first as one string. If the caller supplied a `wanted` test, the full text is
 * built without boxes and shown to it, and the per-character box calls follow only when it
 * accepts.
 */
#include "folira/pdfium/pdfium_page_reading.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdfium_handle.h"
#include "folira/pdfium/pdfium_library.h"

namespace {

// PDFium gives one UTF-16 code unit per character index.
QString rawTextOf(const pdfium::Api& api, pdfium::TextPage* textPage, int count) {
  // One unit more than the text for the terminator PDFium writes: 3 characters need 4 units. The
  // string is then made from `count` units, without it.
  std::vector<unsigned short> units(size_t(count) + 1, 0);
  api.FPDFText_GetText(textPage, 0, count, units.data());
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(units.data()), count);
}

// The page text alone: the builder's text does not depend on the boxes.
PdfPageTextBuilder::Result textWithoutBoxes(const QString& raw) {
  const auto noBox = [](int) { return PdfRect{}; };
  const auto noOrigin = [](int) { return std::optional<double>(); };
  // Only the text is kept; the rectangles of this pass come from empty boxes and would mislead a
  // caller.
  return {.charRects = {}, .fragments = {}, .fullText = PdfPageTextBuilder::_loadInternal(raw, noBox, noOrigin).fullText};
}

}  // namespace

PdfPageGeometry PdfiumPageReading::geometryOf(const pdfium::Api& api, pdfium::Page* page) {
  pdfium::RectF box{};
  // Without a bounding box the visible corner falls back to the origin (0, 0).
  const bool hasBox = api.FPDF_GetPageBoundingBox(page, &box) != 0;
  return {.width = api.FPDF_GetPageWidthF(page),
          .height = api.FPDF_GetPageHeightF(page),
          .rotation = api.FPDFPage_GetRotation(page),
          .visibleLeft = hasBox ? box.left : 0.0,
          .visibleBottom = hasBox ? box.bottom : 0.0};
}

PdfPageTextBuilder::Result PdfiumPageReading::textOf(pdfium::Page* page, int pageNumber,
                                                     const PdfPage::TextBoxesWanted& wanted) {
  const pdfium::Api& api = PdfiumLibrary::api();
  const PdfiumHandle<pdfium::TextPage> textPage = loadPdfiumTextPage(api, page);
  // The -1 for a missing text page joins PDFium's own negative result, so one test covers both. A
  // count of 0 is a valid page without text.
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
    // PDFium's outputs come as left, right, bottom, top and are reordered here. If the call fails,
    // the zeros set above remain.
    return PdfRect{left, top, right, bottom};
  };
  const auto originYAt = [&](int index) -> std::optional<double> {
    double x = 0, y = 0;
    if (!api.FPDFText_GetCharOrigin(textPage.get(), index, &x, &y)) return std::nullopt;
    return y;
  };
  return PdfPageTextBuilder::_loadInternal(raw, boxAt, originYAt);
}
