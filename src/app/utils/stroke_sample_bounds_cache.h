#pragma once

#include "database/models/draw_path.h"

#include <QRectF>

#include <map>
#include <memory>

// The boxes of strokes' sample points for one view, remembered per stroke
// object: repeated requests for an unchanged stroke make no pass over its
// points. The cache keeps no stroke alive.
class StrokeSampleBoundsCache {
 public:
  QRectF boundsFor(const std::shared_ptr<DrawPath>& stroke);

 private:
  struct _Entry {
    const DrawPoint* points;
    std::size_t count;
    qint64 lastUpdateTime;
    QRectF rect;  // without the offset, which may change on its own
  };

  void _dropEntriesOfGoneStrokes();

  std::map<std::weak_ptr<DrawPath>, _Entry, std::owner_less<std::weak_ptr<DrawPath>>> _entries;
  std::size_t _entriesAfterLastSweep = 0;
};
