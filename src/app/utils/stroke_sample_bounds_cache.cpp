/*
 * Gives a stroke's box at its place on the page. Strokes below algorithm version 1 answer from
 * their stored offset and size; for the others the box around the points is kept without the
 * offset, which is added on each request, so a moved stroke needs no new pass.
 */
#include "utils/stroke_sample_bounds_cache.h"

#include <algorithm>

namespace {

// The box runs through the points themselves; no stroke width is added.
QRectF pointRect(const StrokePointList& list) {
  if (list.empty()) return {};
  double left = list.front().x, right = left, top = list.front().y, bottom = top;
  for (const StrokePoint& point : list.points()) {
    left = std::min(left, point.x);
    right = std::max(right, point.x);
    top = std::min(top, point.y);
    bottom = std::max(bottom, point.y);
  }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

}  // namespace

QRectF StrokeSampleBoundsCache::boundsFor(const std::shared_ptr<DrawPath>& stroke) {
  if (stroke->strokeAlgorithmVersion < 1) {
    return QRectF(stroke->offsetXOfPage, stroke->offsetYOfPage, stroke->width, stroke->height);
  }
  const QPointF offset(stroke->offsetXOfPage, stroke->offsetYOfPage);
  const DrawPath::Points& list = stroke->pointList();
  // Keys compare by ownership, not address, so a new list in the memory of a gone one never finds
  // its entry.
  const auto found = _entries.find(list);
  // A differing count means the list grew in place; the entry is then overwritten below.
  if (found != _entries.end() && found->second.count == list->size()) return found->second.rect.translated(offset);
  _dropEntriesOfGoneLists();
  const Entry entry{list->size(), pointRect(*list)};
  _entries.insert_or_assign(list, entry);
  return entry.rect.translated(offset);
}

// Sweeping only once the map has doubled keeps a first pass over many
// strokes linear.
void StrokeSampleBoundsCache::_dropEntriesOfGoneLists() {
  // With 100 entries left by the last sweep, the next one runs at 264.
  if (_entries.size() < 2 * _entriesAfterLastSweep + 64) return;
  std::erase_if(_entries, [](const auto& entry) { return entry.first.expired(); });
  _entriesAfterLastSweep = _entries.size();
}
