#pragma once

#include "database/models/e_texture_style.h"
#include "services/review_resolved_content.h"

#include <QPainterPath>
#include <QSizeF>

#include <memory>
#include <vector>

class PdfExParagraph;
class QPainter;

// Paints the tapes of a text block over the laid-out text beneath them:
// each covered range gets one strip per line fragment, so the strips break
// where the text breaks. Tapes are uncovered in list order: the first
// revealedCount of them show only a blue outline over readable text.
class ReviewTextTapePainter {
 public:
  static constexpr double minimumStripWidth = 6;

  ReviewTextTapePainter(std::shared_ptr<const PdfExParagraph> text, QString plainText,
                        std::vector<ReviewTextTapeOverlay> overlays, bool cover, int revealedCount);

  // The text is drawn with its top-left corner at the origin.
  void paint(QPainter& canvas, QSizeF size) const;
  bool shouldRepaint(const ReviewTextTapePainter& old) const;

  // The line fragments of the range, relative to the text's top-left.
  std::vector<QRectF> rangeBoxes(const ReviewCharacterRange& range) const;

  static bool _isOverlayCovered(int index, bool cover, int revealedCount);
  // A covered tape in its covered look under a brown outline; a revealed
  // one as a blue outline only.
  static void paintStrip(QPainter& canvas, const QPainterPath& strip, ETextureStyle style, QRgb color, bool covered);

 private:
  std::shared_ptr<const PdfExParagraph> _text;
  QString _plainText;
  std::vector<ReviewTextTapeOverlay> _overlays;
  bool _cover;
  int _revealedCount;
};
