#pragma once

#include "folira/pdfium/pdf_page.h"

#include <functional>
#include <memory>
#include <optional>

// Places a page (of this PDF or another one, possibly already a logical
// page) at a position of a document view, under its own stable key and page
// number; rendering, text and links come from the page it wraps.
class PdfLogicalPage final : public PdfPage {
 public:
  // Turns a destination page number of the wrapped document into the page
  // number it has in this view; none drops the link.
  using LinkPageMapper = std::function<std::optional<int>(int pageNumber)>;

  PdfLogicalPage(std::optional<QString> ownKey, std::shared_ptr<PdfPage> source,
                 LinkPageMapper linkPageMapper, int pageNumber);

  // The PDF page at the innermost level of wrapping.
  const std::shared_ptr<PdfPage>& innermostPage() const;

  double width() const override { return _source->width(); }
  double height() const override { return _source->height(); }
  PdfPageRotation rotation() const override { return _source->rotation(); }
  // The own key when set, else the wrapped page's key.
  QString stablePageKey() const override;
  std::shared_ptr<PdfDocument> document() const override { return _source->document(); }
  int pageNumber() const override { return _pageNumber; }
  double visibleLeft() const override { return _source->visibleLeft(); }
  double visibleBottom() const override { return _source->visibleBottom(); }

  QCoro::Task<std::shared_ptr<PdfImage>> render(PdfPageRenderRequest request) override;
  // The wrapped page's text under this entry's page number.
  QCoro::Task<std::shared_ptr<PdfPageText>> loadText() override;
  QCoro::Task<std::shared_ptr<PdfPageText>> loadTextIf(TextBoxesWanted wanted) override;
  // The wrapped page's links with destinations mapped into this view.
  QCoro::Task<std::vector<PdfLink>> loadLinks() override;
  std::shared_ptr<PdfPageRenderCancellationToken> createCancellationToken() override;

 private:
  std::optional<QString> _ownKey;
  std::shared_ptr<PdfPage> _source;
  LinkPageMapper _linkPageMapper;
  int _pageNumber;
};
