#pragma once

#include "folira/pdfium/pdf_native_save_file.h"

#include <QByteArrayView>

#include <vector>

// Whether the content of a page ends under the transformation it began
// with: every "cm" it applies is undone by the "Q" of a "q" before it. Says
// so only when sure; content it cannot follow (a stream it cannot decode,
// an inline picture, an operator inside an array or a dictionary) counts as
// transformed.
class PdfContentTransformScan {
 public:
  // `streams` are the page's content streams in `file`, in drawing order.
  static bool endsUntransformed(const PdfNativeSaveFile& file, const std::vector<PdfNativeSaveValue>& streams);
  // The same for content already decoded.
  static bool endsUntransformed(const std::vector<QByteArrayView>& content);
};
