#pragma once

#include <QRect>
#include <QSize>

namespace tk {

// The side of its anchor that an anchored overlay opens on.
enum class OverlaySide { below, above, right, left };
// How the overlay lines up with its anchor along that side: with the
// anchor's left (or top) edge, its centre, or its right (or bottom) edge.
enum class OverlayAlignment { start, center, end };

struct OverlayPlacement {
  OverlaySide side = OverlaySide::below;
  OverlayAlignment alignment = OverlayAlignment::start;
  // Space between the anchor and the overlay.
  int gap = 0;
};

// Where an overlay of the given size goes beside anchor, inside bounds: on
// the preferred side when it fits there, else on the opposite side when it
// fits there, else on the side with more room; then moved the least to lie
// inside bounds (its top-left corner inside when it is larger).
QRect placeOverlay(const QRect& anchor, const QSize& size, const OverlayPlacement& placement, const QRect& bounds);

}  // namespace tk
