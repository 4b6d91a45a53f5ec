#include "toolkit/ui/overlay_placement.h"

#include <algorithm>

namespace tk {

namespace {

// One axis of the placement: positions as start and length, in pixels.
struct Span {
  int start;
  int length;
  int end() const { return start + length; }
};

bool isVertical(OverlaySide side) { return side == OverlaySide::below || side == OverlaySide::above; }

bool opensForward(OverlaySide side) { return side == OverlaySide::below || side == OverlaySide::right; }

Span xSpan(const QRect& rect) { return {rect.x(), rect.width()}; }
Span ySpan(const QRect& rect) { return {rect.y(), rect.height()}; }

// Start of an overlay of the given length beside the anchor span.
int beside(Span anchor, int length, bool forward, int gap) {
  return forward ? anchor.end() + gap : anchor.start - gap - length;
}

int aligned(Span anchor, int length, OverlayAlignment alignment) {
  switch (alignment) {
    case OverlayAlignment::start:
      return anchor.start;
    case OverlayAlignment::center:
      return anchor.start + (anchor.length - length) / 2;
    case OverlayAlignment::end:
      return anchor.end() - length;
  }
  return anchor.start;
}

bool fits(int start, int length, Span bounds) { return start >= bounds.start && start + length <= bounds.end(); }

// The opening side's start: preferred, flipped, or the roomier one.
int opening(Span anchor, int length, bool forward, int gap, Span bounds) {
  const int preferred = beside(anchor, length, forward, gap);
  if (fits(preferred, length, bounds)) return preferred;
  const int flipped = beside(anchor, length, !forward, gap);
  if (fits(flipped, length, bounds)) return flipped;
  const int roomForward = bounds.end() - anchor.end();
  const int roomBackward = anchor.start - bounds.start;
  if (roomForward == roomBackward) return preferred;
  return (roomForward > roomBackward) == forward ? preferred : flipped;
}

int clamped(int start, int length, Span bounds) {
  return std::max(std::min(start, bounds.end() - length), bounds.start);
}

}  // namespace

QRect placeOverlay(const QRect& anchor, const QSize& size, const OverlayPlacement& placement, const QRect& bounds) {
  const bool vertical = isVertical(placement.side);
  // "Out" is the axis the overlay opens along (y below or above the anchor),
  // "side" the one along the anchor's edge.
  const auto out = [vertical](const QRect& rect) { return vertical ? ySpan(rect) : xSpan(rect); };
  const auto side = [vertical](const QRect& rect) { return vertical ? xSpan(rect) : ySpan(rect); };
  const QRect sized(QPoint(), size);
  const int lengthOut = out(sized).length;
  const int lengthSide = side(sized).length;

  const int startOut = clamped(
      opening(out(anchor), lengthOut, opensForward(placement.side), placement.gap, out(bounds)), lengthOut, out(bounds));
  const int startSide = clamped(aligned(side(anchor), lengthSide, placement.alignment), lengthSide, side(bounds));
  return vertical ? QRect(QPoint(startSide, startOut), size) : QRect(QPoint(startOut, startSide), size);
}

}  // namespace tk
