#pragma once

#include "controllers/draw_path_chage_info.h"
#include "database/models/draw_path.h"
#include "utils/spatial_index.h"

#include <QRectF>

#include <map>
#include <memory>

// The pen tool's own copy of one document's strokes: a list per page in
// paint order and a spatial index per page, built on first use. The tool
// paints and erases from it, so that a finished stroke shows before the
// store has written it and an erasing gesture shows before it is stored.
// Rectangles are in page coordinates.
class ToolDrawDocumentStrokes {
 public:
  // Takes the store's strokes as a whole; the indexes go.
  void replaceAll(const DrawPathList& strokes);
  // Follows one change notice of the store: an updated stroke keeps its
  // place in its page's list, one moved to another page takes the same
  // place there (clamped), an added one goes to the end of its page.
  void applyChange(const DrawPathChageInfo& change);
  // At the end of its page.
  void append(const std::shared_ptr<DrawPath>& stroke);
  // Puts stroke where held is, on the same page; false when the page does
  // not hold that very object.
  bool replaceInPlace(const std::shared_ptr<DrawPath>& held, const std::shared_ptr<DrawPath>& stroke);
  // Takes off every stroke held under the id of one of strokes on that
  // stroke's page, keeping the order of the others; answers how many went.
  // One pass per page, however many strokes go: an eraser takes dozens a
  // move from pages of thousands.
  std::size_t remove(const DrawPathList& strokes);

  const DrawPathList& page(qint64 pageNumber) const;
  DrawPathList query(qint64 pageNumber, const QRectF& rect);
  std::vector<qint64> pageNumbers() const;
  // The pages whose index a query has built.
  std::vector<qint64> indexedPageNumbers() const;

 private:
  using Index = SpatialIndex<std::shared_ptr<DrawPath>>;

  Index& _index(qint64 pageNumber);
  static QRectF _boundsOf(const DrawPath& stroke);

  std::map<qint64, DrawPathList> _pages;
  std::map<qint64, Index> _indexes;
};
