#pragma once

#include "services/review_resolved_content.h"

#include <QSizeF>

#include <vector>

class QPainter;

// Paints the tapes of an image block over the block, their ends and widths
// given as fractions of its size; covered and revealed as text tapes are.
class ReviewTapeOverlayPainter {
 public:
  ReviewTapeOverlayPainter(std::vector<ReviewTapeOverlay> overlays, bool cover, int revealedCount);

  void paint(QPainter& canvas, QSizeF size) const;
  bool shouldRepaint(const ReviewTapeOverlayPainter& old) const;

 private:
  std::vector<ReviewTapeOverlay> _overlays;
  bool _cover;
  int _revealedCount;
};
