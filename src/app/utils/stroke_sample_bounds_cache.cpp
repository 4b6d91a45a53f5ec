#include "utils/stroke_sample_bounds_cache.h"

#include <algorithm>

namespace {

QRectF pointRect(const std::vector<DrawPoint>& points) {
  if (points.empty()) return {};
  double left = points.front().x, right = left, top = points.front().y, bottom = top;
  for (const DrawPoint& point : points) {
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
  const qint64 updated = stroke->lastUpdateTime.toMSecsSinceEpoch();
  const auto found = _entries.find(stroke);
  if (found != _entries.end() && found->second.points == stroke->points.data() &&
      found->second.count == stroke->points.size() && found->second.lastUpdateTime == updated) {
    return found->second.rect.translated(offset);
  }
  _dropEntriesOfGoneStrokes();
  const _Entry entry{stroke->points.data(), stroke->points.size(), updated, pointRect(stroke->points)};
  _entries.insert_or_assign(stroke, entry);
  return entry.rect.translated(offset);
}

// Sweeping only once the map has doubled keeps a first pass over many
// strokes linear.
void StrokeSampleBoundsCache::_dropEntriesOfGoneStrokes() {
  if (_entries.size() < 2 * _entriesAfterLastSweep + 64) return;
  std::erase_if(_entries, [](const auto& entry) { return entry.first.expired(); });
  _entriesAfterLastSweep = _entries.size();
}
