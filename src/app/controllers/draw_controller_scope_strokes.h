#pragma once

#include "database/models/draw_path.h"
#include "utils/spatial_index.h"

#include <QHash>
#include <QRectF>
#include <QSet>

#include <map>
#include <memory>

// The strokes of one loaded canvas scope: all of them in drawing order, and
// apart, so that painting one part never goes through the others, the
// strokes of each page (in drawing order) and the free-canvas strokes in
// spatial indexes (all, and the markers alone). Every change keeps the
// parts in step with the list. A page's list is made once after each change
// of its strokes and handed out as it is until the next one, so that a
// painter tells an unchanged page by the list alone.
class DrawControllerScopeStrokes {
 public:
  // Free canvases are in millimetres: a cell of 16 mm.
  static constexpr double canvasIndexCellSize = 16;

  explicit DrawControllerScopeStrokes(const DrawPathList& strokes = {});

  const DrawPathList& all() const { return _all; }
  std::shared_ptr<DrawPath> find(const QString& id) const;
  // In drawing order.
  DrawPathList withIds(const QSet<QString>& ids) const;
  DrawPathList page(qint64 pageNumber) const { return *pageList(pageNumber); }
  // The very list of the last call while none of the page's strokes
  // changed; a new one after any change.
  std::shared_ptr<const DrawPathList> pageList(qint64 pageNumber) const;
  DrawPathList queryCanvas(const QRectF& rect) { return _canvas.query(rect); }
  DrawPathList queryCanvasMarkers(const QRectF& rect) { return _canvasMarkers.query(rect); }

  // At the end of the drawing order.
  void append(const DrawPathList& strokes);
  void remove(const QSet<QString>& ids);
  // Each stroke takes the place of the held one with its id; one not held
  // is left out.
  void replaceInPlace(const DrawPathList& strokes);

 private:
  // One per id. The order grows with every placing, so the list of all
  // strokes is sorted by it.
  struct Placed {
    quint64 order;
    std::shared_ptr<DrawPath> stroke;
  };
  using Index = SpatialIndex<std::shared_ptr<DrawPath>>;
  struct Page {
    std::map<quint64, std::shared_ptr<DrawPath>> byOrder;
    // Made from byOrder when first asked for after a change.
    mutable std::shared_ptr<const DrawPathList> list;
  };

  void place(const std::shared_ptr<DrawPath>& stroke, quint64 order);
  void unplace(const Placed& placed);

  DrawPathList _all;
  QHash<QString, Placed> _byId;
  std::map<qint64, Page> _pages;
  Index _canvas{canvasIndexCellSize};
  Index _canvasMarkers{canvasIndexCellSize};
  quint64 _nextOrder = 0;
};
