#pragma once

#include "folira/pdfium/pdf_dest.h"

#include <QString>

#include <optional>
#include <vector>

// One bookmark of a document's outline.
struct PdfOutlineNode {
  QString title;
  std::optional<PdfDest> dest;
  std::vector<PdfOutlineNode> children;

  bool operator==(const PdfOutlineNode& other) const = default;
};
