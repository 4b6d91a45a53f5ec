/*
 * Presents a wrapped page under another key and page number by forwarding most calls to it and
 * adjusting what carries a page number. Text comes back inside a thin wrapper that reports the
 * logical number, and link destinations go through the mapper. Wrappers can nest: results travel
 * from the innermost page outwards, and each level applies its own number and mapper. The loading
 * coroutines copy the members they need before they suspend, so they read no member of the logical
 * page after resuming.
 */
#include "folira/pdfium/pdf_logical_page.h"

namespace {

// The wrapped page's text under the logical page's number; fragments still
// belong to the wrapped text.
class LogicalPageText final : public PdfPageText {
 public:
  LogicalPageText(std::shared_ptr<PdfPageText> source, int pageNumber)
      : _source(std::move(source)), _pageNumber(pageNumber) {}

  int pageNumber() const override { return _pageNumber; }
  QString fullText() const override { return _source->fullText(); }
  // The reference points into the wrapped text, which this object keeps alive through its shared
  // pointer.
  const std::vector<std::shared_ptr<PdfPageTextFragment>>& fragments() const override {
    return _source->fragments();
  }

 private:
  std::shared_ptr<PdfPageText> _source;
  int _pageNumber;
};

std::vector<PdfLink> mapLinks(std::vector<PdfLink> links,
                              const PdfLogicalPage::LinkPageMapper& mapper) {
  // Without a mapper, page numbers pass through unchanged.
  if (!mapper) return links;
  std::vector<PdfLink> mapped;
  for (PdfLink& link : links) {
    // Links without a destination, such as web addresses, skip the mapper and are kept. If the
    // mapper turns 5 into 2, a link to page 5 now leads to 2; if it gives none for 5, the link is
    // left out.
    if (link.dest) {
      const std::optional<int> pageNumber = mapper(link.dest->pageNumber);
      if (!pageNumber) continue;
      link.dest->pageNumber = *pageNumber;
    }
    mapped.push_back(std::move(link));
  }
  return mapped;
}

}  // namespace

PdfLogicalPage::PdfLogicalPage(std::optional<QString> ownKey, std::shared_ptr<PdfPage> source,
                               LinkPageMapper linkPageMapper, int pageNumber)
    : _ownKey(std::move(ownKey)),
      _source(std::move(source)),
      _linkPageMapper(std::move(linkPageMapper)),
      _pageNumber(pageNumber) {}

// Follows the wrappers recursively until the source is not a logical page. The returned reference
// is to the member of the last wrapper, so it must not outlive that wrapper.
const std::shared_ptr<PdfPage>& PdfLogicalPage::innermostPage() const {
  const auto* wrapped = dynamic_cast<const PdfLogicalPage*>(_source.get());
  return wrapped ? wrapped->innermostPage() : _source;
}

QString PdfLogicalPage::stablePageKey() const { return _ownKey.value_or(_source->stablePageKey()); }

QCoro::Task<std::shared_ptr<PdfImage>> PdfLogicalPage::render(PdfPageRenderRequest request) {
  return _source->render(std::move(request));
}

QCoro::Task<std::shared_ptr<PdfPageText>> PdfLogicalPage::loadText() { return loadTextIf({}); }

QCoro::Task<std::shared_ptr<PdfPageText>> PdfLogicalPage::loadTextIf(TextBoxesWanted wanted) {
  // Copied into the coroutine's frame, because the member may no longer exist once the text
  // arrives.
  const int pageNumber = _pageNumber;
  auto loading = _source->loadTextIf(std::move(wanted));
  std::shared_ptr<PdfPageText> text = co_await loading;
  co_return std::make_shared<LogicalPageText>(std::move(text), pageNumber);
}

QCoro::Task<std::vector<PdfLink>> PdfLogicalPage::loadLinks() {
  // Copied before the suspension for the same reason as the page number in loadTextIf.
  const LinkPageMapper mapper = _linkPageMapper;
  auto loading = _source->loadLinks();
  std::vector<PdfLink> links = co_await loading;
  co_return mapLinks(std::move(links), mapper);
}

std::shared_ptr<PdfPageRenderCancellationToken> PdfLogicalPage::createCancellationToken() {
  return _source->createCancellationToken();
}
