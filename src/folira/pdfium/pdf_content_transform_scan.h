#pragma once

#include "folira/pdfium/pdf_native_save_file.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

// What a page's content does to the transformation matrix: its "q", "Q" and
// "cm" operators, and whether the content ends under a transformation of its
// own (a "cm" not undone by the "Q" of a "q" before it). Known only where the
// scan can follow the content; a stream it cannot decode, an inline picture,
// an operator inside an array or a dictionary, or a "cm" whose operands are
// not six numbers leave it unknown.
class PdfContentTransformScan {
 public:
  struct Result {
    // The operators, each on a line of its own, a "cm" with its operands as
    // spelt: content that a reader transforms exactly as the page's own.
    QByteArray operators;
    bool transformed = false;
  };

  // `streams` are the page's content streams in `file`, in drawing order.
  static std::optional<Result> scan(const PdfNativeSaveFile& file, const std::vector<PdfNativeSaveValue>& streams);
  // The same for content already decoded.
  static std::optional<Result> scan(const std::vector<QByteArrayView>& content);
};
