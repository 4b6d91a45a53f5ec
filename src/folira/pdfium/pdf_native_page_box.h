#pragma once

#include "folira/pdfium/pdf_native_page.h"

// A page box in PDF order (points).
struct PdfNativePageBox {
  double left = 0;
  double bottom = 0;
  double right = 0;
  double top = 0;

  // The box widened by the page's margins. Margins are given for the page
  // as displayed, so each displayed side moves the box side it shows under
  // the page's rotation (clockwise quarter turns).
  PdfNativePageBox expandedBy(const PdfNativePage& margins, int quarterTurns) const;
};
