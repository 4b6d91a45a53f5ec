#pragma once

#include "folira/drawpath/fountain_polygon.h"
#include "folira/drawpath/insertion_ordered_map.h"
#include "folira/drawpath/stroke_point_list.h"

#include <QString>

#include <cstdint>
#include <memory>

// Outlines of finished strokes by geometry key, so that drawing a finished
// stroke again costs no geometry. Bounded to 32 MiB at an estimated
// 2048 bytes per point and to 1024 strokes, oldest out first.
class FountainCompletedPaths {
 public:
  // Takes the key's entry out; one that matches these points goes back as
  // the newest and its outline is answered.
  std::shared_ptr<const FountainPolygonList> takeMatching(const QString& key, const StrokePointList& points,
                                                          std::size_t realCount);
  // The matching entry's outline without touching the order.
  std::shared_ptr<const FountainPolygonList> peekMatching(const QString& key, const StrokePointList& points,
                                                          std::size_t realCount) const;
  void store(const QString& key, const FountainPolygonList& polygons, const StrokePointList& points);

 private:
  struct Entry {
    std::shared_ptr<const FountainPolygonList> polygons;
    std::uint64_t firstSerial = 0;
    StrokePoint last;
    std::size_t pointCount = 0;
    std::int64_t cost = 0;

    bool matches(const StrokePointList& points, std::size_t realCount) const;
  };

  InsertionOrderedMap<QString, Entry> _entries;
  std::int64_t _bytes = 0;
};
