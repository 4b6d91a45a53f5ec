#pragma once

class QWidget;

// The slide of a layer row that changed its place in the drop preview: it
// is drawn as far away as the rows it moved and eases to where the list
// laid it out.
namespace LayerPreviewMotion {

inline constexpr int rowExtent = 68;
inline constexpr int durationMs = 180;

// The entry must be laid out at its new place; a slide under way is
// replaced. No rows moved, no slide.
void slide(QWidget& entry, int fromIndex, int toIndex);

}  // namespace LayerPreviewMotion
