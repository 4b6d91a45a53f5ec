/*
 * Sorts a point of the window into a resize edge, a corner, the caption or the client area. Edges
 * are tested first, so the side borders win over the caption where they overlap; a maximised
 * window skips that test.
 */
#include "runner/window_frame_hit_test.h"

namespace {

using Hit = WindowFrameHitTest::Hit;

// A maximised window has no edges to resize from.
Hit edgeAt(QPoint point, const WindowFrameHitTest::Frame& frame) {
  const int width = frame.clientSize.width();
  const int b = frame.border;
  const bool atLeft = point.x() < b;
  // With a width of 800 and a border of 8, x from 792 on is the right edge.
  const bool atRight = point.x() >= width - b;
  if (point.y() < b && atLeft) return Hit::topLeft;
  if (point.y() < b && atRight) return Hit::topRight;
  if (point.y() >= frame.clientSize.height() - b) return atLeft ? Hit::bottomLeft : atRight ? Hit::bottomRight : Hit::bottom;
  if (atLeft) return Hit::left;
  if (atRight) return Hit::right;
  // A point on the top border between the corners also ends here, and hitTest then finds it in the
  // caption.
  return Hit::client;
}

}  // namespace

WindowFrameHitTest::Hit WindowFrameHitTest::hitTest(QPoint point, const Frame& frame) {
  if (!frame.maximized) {
    if (const Hit edge = edgeAt(point, frame); edge != Hit::client) return edge;
  }
  // The button strip counts as client area, so that presses there reach the buttons.
  const bool inCaption = point.y() < frame.titleBarHeight && point.x() < frame.clientSize.width() - frame.buttonStripWidth;
  return inCaption ? Hit::caption : Hit::client;
}

Qt::Edges WindowFrameHitTest::edges(Hit hit) {
  switch (hit) {
    case Hit::left: return Qt::LeftEdge;
    case Hit::right: return Qt::RightEdge;
    case Hit::topLeft: return Qt::TopEdge | Qt::LeftEdge;
    case Hit::topRight: return Qt::TopEdge | Qt::RightEdge;
    case Hit::bottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case Hit::bottom: return Qt::BottomEdge;
    case Hit::bottomRight: return Qt::BottomEdge | Qt::RightEdge;
    case Hit::client:
    case Hit::caption: return {};
  }
  return {};
}
