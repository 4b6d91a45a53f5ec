/*
 * Remembers outlines under their geometry key and hands one out only while the points still match
 * those it was stored for. The map's order serves as the eviction order, and _bytes must equal the
 * sum of the costs of the entries in it, so each removal subtracts a cost and each insertion adds
 * one.
 */
#include "folira/drawpath/fountain_completed_paths.h"

namespace {

constexpr std::int64_t kByteLimit = 33554432;
constexpr std::size_t kEntryLimit = 1024;

}  // namespace

bool FountainCompletedPaths::Entry::matches(const StrokePointList& points, std::size_t realCount) const {
  // Both counts must equal the list's size, so a list with predicted points beyond realCount never
  // matches. A list that has grown since store() fails on its length.
  return pointCount == realCount && realCount == points.size() && firstSerial == points.serial() &&
         last == points.back();
}

std::shared_ptr<const FountainPolygonList> FountainCompletedPaths::takeMatching(const QString& key,
                                                                                const StrokePointList& points,
                                                                                std::size_t realCount) {
  Entry entry;
  if (!_entries.take(key, entry)) return nullptr;
  // The entry has already left the map, so a mismatch drops the stale outline for good.
  _bytes -= entry.cost;
  if (!entry.matches(points, realCount)) return nullptr;
  _bytes += entry.cost;
  return _entries.insertNewest(key, std::move(entry)).polygons;
}

std::shared_ptr<const FountainPolygonList> FountainCompletedPaths::peekMatching(const QString& key,
                                                                                const StrokePointList& points,
                                                                                std::size_t realCount) const {
  const Entry* entry = _entries.find(key);
  return entry && entry->matches(points, realCount) ? entry->polygons : nullptr;
}

void FountainCompletedPaths::store(const QString& key, const FountainPolygonList& polygons,
                                   const StrokePointList& points) {
  const auto count = static_cast<std::int64_t>(points.size());
  const std::int64_t cost = count * 2048 + 1024;
  // Refused before anything is evicted, so one huge stroke cannot empty the cache. 16383 points
  // cost 33553408 bytes and fit; 16384 do not.
  if (cost > kByteLimit) return;
  // An entry under the same key still counts here and may itself be evicted, in which case the
  // take below finds nothing to subtract.
  while (!_entries.empty() && (_bytes + cost > kByteLimit || _entries.size() >= kEntryLimit)) {
    _bytes -= _entries.oldest().second.cost;
    _entries.eraseOldest();
  }
  auto copy = std::make_shared<FountainPolygonList>(FountainPolygonList{polygons.polygons, 0});
  Entry replaced;
  if (_entries.take(key, replaced)) _bytes -= replaced.cost;
  _entries.insertNewest(key, Entry{std::move(copy), points.serial(), points.back(), points.size(), cost});
  _bytes += cost;
}
