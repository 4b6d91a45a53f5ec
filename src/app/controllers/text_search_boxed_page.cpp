#include "controllers/text_search_boxed_page.h"

#include <algorithm>

namespace {

bool isFloat(double value) { return double(float(value)) == value || value != value; }

bool allFloats(const std::vector<PdfRect>& rects) {
  return std::all_of(rects.begin(), rects.end(), [](const PdfRect& rect) {
    return isFloat(rect.left) && isFloat(rect.top) && isFloat(rect.right) && isFloat(rect.bottom);
  });
}

}  // namespace

std::shared_ptr<const TextSearchBoxedPage> TextSearchBoxedPage::of(const GivenPage& page) {
  auto kept = std::make_shared<TextSearchBoxedPage>();
  kept->_geometry = page.geometry;
  kept->_fullText = page.text.fullText;
  kept->_fragments = page.text.fragments;
  const std::vector<PdfRect>& rects = page.text.charRects;
  if (!allFloats(rects)) {
    kept->_rects = rects;
    return kept;
  }
  std::vector<CompactRect> compact;
  compact.reserve(rects.size());
  for (const PdfRect& rect : rects)
    compact.push_back({float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)});
  kept->_rects = std::move(compact);
  return kept;
}

TextSearchBoxedPage::GivenPage TextSearchBoxedPage::given() const {
  GivenPage page{.geometry = _geometry, .text = {.charRects = {}, .fragments = _fragments, .fullText = _fullText}};
  if (const auto* compact = std::get_if<std::vector<CompactRect>>(&_rects)) {
    page.text.charRects.reserve(compact->size());
    for (const CompactRect& rect : *compact) page.text.charRects.push_back({rect[0], rect[1], rect[2], rect[3]});
  } else {
    page.text.charRects = std::get<std::vector<PdfRect>>(_rects);
  }
  return page;
}

qsizetype TextSearchBoxedPage::units() const {
  const size_t rectBytes = std::visit(
      [](const auto& rects) { return rects.size() * sizeof(typename std::decay_t<decltype(rects)>::value_type); },
      _rects);
  return _fullText.size() + qsizetype((_fragments.size() * sizeof(int) + rectBytes) / sizeof(char16_t));
}
