#pragma once

#include "database/models/draw_path.h"

#include <QRectF>

#include <map>
#include <memory>

// The boxes of strokes' sample points for one view, remembered per point
// list: repeated requests for a stroke whose list is unchanged make no pass
// over its points, and a stroke given other points has another list, so it
// never gets the box of the old ones. The cache keeps no list alive.
class StrokeSampleBoundsCache {
 public:
  QRectF boundsFor(const std::shared_ptr<DrawPath>& stroke);

 private:
  struct Entry {
    // A list still being drawn grows in place.
    std::size_t count;
    QRectF rect;  // without the offset, which may change on its own
  };

  void _dropEntriesOfGoneLists();

  std::map<std::weak_ptr<const StrokePointList>, Entry, std::owner_less<std::weak_ptr<const StrokePointList>>> _entries;
  std::size_t _entriesAfterLastSweep = 0;
};
