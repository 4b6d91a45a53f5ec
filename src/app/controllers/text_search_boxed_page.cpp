/*
 * Packs a page's text, fragments and character boxes for keeping, and rebuilds the given form on
 * request.
 */
#include "controllers/text_search_boxed_page.h"

#include "folira/pdfium/pdf_float_rects.h"

std::shared_ptr<const TextSearchBoxedPage> TextSearchBoxedPage::of(const GivenPage& page) {
  auto kept = std::make_shared<TextSearchBoxedPage>();
  kept->_geometry = page.geometry;
  kept->_fullText = page.text.fullText;
  kept->_fragments = page.text.fragments;
  // One choice for the whole page: either all boxes become floats or all stay as they came, and
  // given() and units() follow the variant's held type.
  std::optional<std::vector<CompactRect>> compact = PdfFloatRects::of(page.text.charRects);
  if (compact) {
    kept->_rects = std::move(*compact);
  } else {
    kept->_rects = page.text.charRects;
  }
  return kept;
}

TextSearchBoxedPage::GivenPage TextSearchBoxedPage::given() const {
  GivenPage page{.geometry = _geometry, .text = {.charRects = {}, .fragments = _fragments, .fullText = _fullText}};
  if (const auto* compact = std::get_if<std::vector<CompactRect>>(&_rects)) {
    page.text.charRects = PdfFloatRects::expanded(*compact);
  } else {
    page.text.charRects = std::get<std::vector<PdfRect>>(_rects);
  }
  return page;
}
qsizetype TextSearchBoxedPage::units() const {
  const size_t rectBytes = std::visit(
      [](const auto& rects) { return rects.size() * sizeof(typename std::decay_t<decltype(rects)>::value_type); },
      _rects);
  // Bytes are divided by the two of a char16_t: 100 four-byte fragment lengths count as 200 units.
  return _fullText.size() + qsizetype((_fragments.size() * sizeof(int) + rectBytes) / sizeof(char16_t));
}
