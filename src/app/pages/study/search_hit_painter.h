#pragma once

#include <QPointF>
#include <QRectF>

#include <vector>

class QPainter;

// Marks the text-search hits of one page under its text: every matched
// character's rectangle filled in orange for the hit the user is on and in
// yellow for the others, both half transparent, multiplied with the page in
// the light theme and screened in the dark one so the text stays readable.
class SearchHitPainter {
 public:
  static constexpr unsigned currentHitColor = 0x7FFF9800;
  static constexpr unsigned otherHitColor = 0x7FFFEB3B;

  // One hit on the page: its characters in page-content coordinates.
  struct PageHit {
    std::vector<QRectF> characterRects;
    bool current = false;
    bool operator==(const PageHit&) const = default;
  };

  // contentOrigin is where the page's content corner lies on the canvas.
  static void paint(QPainter& canvas, QPointF contentOrigin, const std::vector<PageHit>& hits, bool darkMode);
};
