#pragma once

#include "database/models/ex_page.h"
#include "folira/widgets/pdf_page_layout.h"
#include "pages/study/pdf_view_settings.h"

#include <QString>

#include <memory>
#include <set>
#include <vector>

class PageInfo;
class PdfLogicalPageCache;
class PdfPage;
class PdfPageResourceCache;

// The page number under which a page entry's strokes and objects are
// stored, whatever kind of entry it is.
int storedPageNumberOf(const PageInfo& page);

// One vertical column of a document's own pages and its inserted pages, in
// the document's page order, left-aligned, with the page expansions; 50
// points above the first page and 100 below the last.
struct PdfViewPageLayout {
  struct Inputs {
    std::vector<std::shared_ptr<PdfPage>> ownPages;
    // Sorted by pageNumber, then creationTime.
    std::vector<ExPage> exPages;
    const PdfViewSettings* settings = nullptr;
    // The study set's folder; stored picture and source paths stay in it.
    QString directory;
    const PdfPageResourceCache* resourceCache = nullptr;
    PdfLogicalPageCache* logicalPageCache = nullptr;
    double pageMargin = 0;
  };

  PdfPageLayout layout;
  // The entries in view order, as the page list of the document.
  std::vector<std::shared_ptr<PageInfo>> pages;
  // Inserted pages that could not be made (a bad source page number or an
  // unreadable source): they show as failed pages of their stored size.
  std::set<QString> failedPageKeys;

  // Never raises for a bad inserted page: it shows as failed and a
  // "[PdfLayout]" line says why.
  static PdfViewPageLayout build(const Inputs& inputs);
};
