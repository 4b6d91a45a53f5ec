#pragma once

#include "folira/pdfium/pdf_page_rotation.h"

#include <QSizeF>
#include <QString>

// One page entry of a document view: a PDF page, a logical page placing a
// PDF page at a position of the view, or a blank or picture extension page.
class PageInfo {
 public:
  virtual ~PageInfo() = default;

  // Size in points as displayed, after the page's own rotation.
  virtual double width() const = 0;
  virtual double height() const = 0;
  QSizeF size() const { return {width(), height()}; }
  // Extension pages have no rotation and raise std::logic_error.
  virtual PdfPageRotation rotation() const = 0;
  // Survives reordering: "pdf:" + page number for PDF pages, "ex:" + id for
  // extension pages.
  virtual QString stablePageKey() const = 0;
};
