/*
 * Answers which extracts lie on one document page from two hashes keyed by file path and page. The
 * first question after invalidate fills both from the store's maps. Until the next invalidate the
 * maps passed in are ignored, so a change to cards or contents shows only after that call.
 */
#include "controllers/card_extract_page_index.h"

#include <algorithm>

namespace {

template <typename List>
const List& entryOf(const QHash<QPair<QString, qint64>, List>& index, const QString& filePathName, qint64 pageNumber) {
  // One shared empty list per list type gives a miss something to refer to after the return.
  static const List none;
  const auto found = index.constFind({filePathName, pageNumber});
  return found == index.cend() ? none : *found;
}

}  // namespace

std::vector<qint64> CardExtractPageIndex::_pagesOf(const DocCardContent& content) {
  std::vector<qint64> pages;
  const auto add = [&](qint64 page) {
    // Extracts on pages 3, 5 and 3 give 3 and 5, so a content is entered once per page.
    if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
  };
  if (content.type == EPickType::textExtract) {
    for (const TextExtractData& text : content.textExtractData) add(text.pageNumber);
  } else if (content.type == EPickType::rectangleExtract) {
    for (const RectExtractData& rect : content.rectExtractData) add(rect.pageNumber);
  }
  return pages;
}

void CardExtractPageIndex::_ensureBuilt(const PdfCardController::CardMap& cards,
                                        const PdfCardController::ContentMap& contents) {
  if (_built) return;
  // Without clearing, a rebuild would append the contents a second time.
  _contents.clear();
  _cardContents.clear();
  for (const auto& [id, content] : contents)
    for (const qint64 page : _pagesOf(content->content)) _contents[{content->content.filePathName, page}].push_back(content);
  for (const auto& [id, card] : cards)
    for (const auto& content : card->contents)
      for (const qint64 page : _pagesOf(content->content))
        _cardContents[{content->content.filePathName, page}].push_back({card, content});
  _built = true;
}

// The reference holds until the next rebuild clears the hashes, so it must not be kept past
// invalidate.
const std::vector<std::shared_ptr<DocCardContentEx>>& CardExtractPageIndex::contentsOn(
    const PdfCardController::CardMap& cards, const PdfCardController::ContentMap& contents, const QString& filePathName,
    qint64 pageNumber) {
  _ensureBuilt(cards, contents);
  return entryOf(_contents, filePathName, pageNumber);
}

const std::vector<CardExtractPageIndex::ContentHit>& CardExtractPageIndex::cardContentsOn(
    const PdfCardController::CardMap& cards, const PdfCardController::ContentMap& contents, const QString& filePathName,
    qint64 pageNumber) {
  _ensureBuilt(cards, contents);
  return entryOf(_cardContents, filePathName, pageNumber);
}
