#pragma once

#include "folira/pdfium/pdf_native_object.h"

#include <QString>

#include <optional>
#include <vector>

// One page of a file written by the editable save: where it comes from, its
// size, its page-expansion margins and the objects written onto it.
struct PdfNativePage {
  // Position in the saved file; pages are handled in ascending order of it.
  int pageIndex = 0;
  // Page to copy; none: an existing page kept in place, or a new blank page.
  std::optional<int> sourcePageIndex;
  // File holding the source page; none: the document being saved.
  std::optional<QString> sourcePdfPath;
  // Scale a copied page uniformly into width × height, centred.
  bool fitToPage = false;
  double width = 0;
  double height = 0;
  // A new blank page; its margins are already part of width and height.
  bool insertPage = false;
  // PDF position of the left and bottom edges of the page area.
  double originX = 0;
  double originY = 0;
  // Margins for the page as displayed, applied to existing pages only.
  double leftExpand = 0;
  double rightExpand = 0;
  double topExpand = 0;
  double bottomExpand = 0;
  // Written in this order; later objects paint over earlier ones.
  std::vector<PdfNativeObject> objects;
};
