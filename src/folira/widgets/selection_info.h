#pragma once

#include "folira/pdfium/pdf_rect.h"

#include <QString>

#include <optional>
#include <vector>

// The text selected on one page as text tools read it: the characters, one
// rectangle per selected fragment part and one per character (PDF page
// space), the first and last character's rectangles and the page number.
struct SelectionInfo {
  std::optional<QString> text;
  std::vector<PdfRect> bounds;
  std::vector<PdfRect> charBounds;
  std::optional<PdfRect> firstCharRect;
  std::optional<PdfRect> lastCharRect;
  int pageNumber = 0;
};
