#pragma once

#include "folira/pdfium/pdf_native_save_copier.h"
#include "folira/pdfium/pdf_native_save_file.h"
#include "folira/pdfium/pdf_native_save_update.h"

// Puts what PDFium generated on a copy of a page onto the page itself: the
// copy's last content stream is added after the page's own streams, and the
// resources it names are added to the page's resources under the names the
// copy gave them. The page keeps its object number, so destinations that
// lead to it still do. Raises PdfException.
class PdfNativeSavePageGraft {
 public:
  static void graft(const PdfNativeSaveFile& base, int basePage, const PdfNativeSaveFile& scratch,
                    int scratchPage, PdfNativeSaveCopier& copier, PdfNativeSaveUpdate& update);
};
