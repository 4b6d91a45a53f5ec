#pragma once

#include "folira/pdfium/pdf_rect.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Turns PDFium's raw page text into clean lines for selection and search:
// PDFium's own line breaks are dropped (one CR LF survives after a sentence
// end), runs of spaces collapse, line changes are found from the geometry
// where PDFium gives no break, and every line is flattened so that its boxes
// share one top and bottom and touch each other.
class PdfPageTextBuilder {
 public:
  // The worker's answer: one box per character of `fullText`, and the
  // lengths of consecutive fragments, which add up to its length.
  struct Result {
    std::vector<PdfRect> charRects;
    std::vector<int> fragments;
    QString fullText;
  };

  using BoxAt = std::function<PdfRect(int index)>;
  using OriginYAt = std::function<std::optional<double>(int index)>;

  // `raw` holds one code unit per PDFium character; boxes and origins are
  // asked only for characters that are neither CR nor LF.
  static Result _loadInternal(const QString& raw, const BoxAt& boxAt, const OriginYAt& originYAt);

  static bool _shouldStartNewLine(const PdfRect& previous, const PdfRect& current,
                                  std::optional<double> currentOriginY,
                                  std::optional<double> previousOriginY);
  static bool _hasBaselineLineBreak(const PdfRect& previous, const PdfRect& current,
                                    std::optional<double> currentOriginY,
                                    std::optional<double> previousOriginY);
  // Flattens boxes start to end - 1; false when there are none.
  static bool _makeLineFlat(std::vector<PdfRect>& boxes, const QString& text, int start, int end);
  static bool _isSentenceTerminator(QChar character);
};
