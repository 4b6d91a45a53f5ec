#pragma once

#include "folira/pdfium/pdf_dest.h"
#include "folira/pdfium/pdf_rect.h"

#include <QUrl>

#include <optional>
#include <vector>

// A link of a page: normally either an address or an internal destination;
// a link annotation whose destination cannot be read carries neither. A link
// annotation has one rectangle, a web link found in the text one per box.
struct PdfLink {
  std::optional<QUrl> url;
  std::optional<PdfDest> dest;
  std::vector<PdfRect> rects;

  bool operator==(const PdfLink& other) const = default;
};
