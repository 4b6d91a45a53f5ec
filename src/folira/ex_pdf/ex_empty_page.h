#pragma once

#include "folira/ex_pdf/extension_page.h"

// A blank extension page of a document view, of the size stored with it.
class ExEmptyPage final : public ExtensionPage {
 public:
  using ExtensionPage::ExtensionPage;

  QCoro::Task<std::shared_ptr<PdfPageText>> loadText() const;
  std::shared_ptr<PdfPageRenderCancellationToken> createCancellationToken() const;
};
