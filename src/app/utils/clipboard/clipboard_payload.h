#pragma once

#include <QPointF>

#include <vector>

// What a copy in the application left to paste. Consumers tell the kinds
// apart by their type; a payload holds copies, never the stores' records,
// and is never converted in place: paste converts a copy of it.
class ClipboardPayload {
 public:
  virtual ~ClipboardPayload() = default;
};

// Each offset is its item's centre minus the anchor the copy chose, in the
// coordinates of the place of the copy (page viewer document coordinates,
// or canvas millimetres); the n-th offset belongs to the n-th item.
using ClipboardOffsets = std::vector<QPointF>;
