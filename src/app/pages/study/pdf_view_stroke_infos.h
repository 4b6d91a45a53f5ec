#pragma once

#include "database/models/draw_path.h"
#include "folira/drawpath/draw_path_info.h"

#include <QDateTime>

#include <map>
#include <memory>
#include <vector>

// The draw objects of the stored strokes of each page, kept from one page
// snapshot to the next: gathering a page of thousands of strokes again
// (after any edit, or when the view opens on warm caches) takes most of them
// over instead of converting each record anew, whose update time alone
// costs a time-zone lookup. An edit gives a stroke a new record, or new
// points and a new update time; a record in the place it held in the page's
// last list, with the same points and time, keeps its draw object. A page
// whose records all kept theirs gets the very list it had, which tells its
// ink that nothing changed without comparing stroke by stroke.
// UI thread only.
class PdfViewStrokeInfos {
 public:
  using Infos = std::shared_ptr<const std::vector<DrawPathInfo>>;

  // The draw objects of the page's strokes in their order.
  Infos infosOf(int pageNumber, const DrawPathList& strokes);
  // The page's last list when the strokes are the very records it was made
  // of, in its order; none otherwise.
  Infos unchanged(int pageNumber, const DrawPathList& strokes) const;

 private:
  struct Entry {
    std::weak_ptr<DrawPath> record;
    const DrawPath* address = nullptr;
    const StrokePointList* points = nullptr;
    QDateTime lastUpdateTime;

    bool holds(const std::shared_ptr<DrawPath>& stroke) const;
  };
  struct Page {
    std::vector<Entry> entries;
    // Of the entries, in their order.
    Infos infos;
  };

  std::map<int, Page> _pages;
};
