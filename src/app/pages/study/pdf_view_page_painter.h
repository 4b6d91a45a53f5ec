#pragma once

#include "controllers/draw_path_chage_info.h"
#include "folira/canvas_text_editor/canvas_draw_object_info.h"
#include "folira/drawpath/draw_path_info.h"
#include "utils/canvas_tile_cache.h"
#include "utils/spatial_index.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class DocumentLayerController;
class DrawController;
class DrawObjectController;
class HyperLinkController;
class PdfPageLayout;
class PdfToolController;
class QPainter;
class TapeController;

using CanvasDrawObjectList = std::vector<std::shared_ptr<CanvasDrawObjectInfo>>;

// What a page view paints of the stored content of its document's pages:
// per page a snapshot of the draw objects (pictures and text boxes, then
// strokes, layer by layer) with spatial indexes, the objects drawn
// directly, the marker strokes and then the other strokes from raster
// tiles, and the tapes. Every painter draws in page-content coordinates: the page
// rectangle's corner moved by the left expansion and the page's top one.
class PdfViewPagePainter {
 public:
  struct Sources {
    std::shared_ptr<DrawObjectController> objects;
    std::shared_ptr<DrawController> strokes;
    std::shared_ptr<PdfToolController> tools;
    // None: everything lies on one visible layer.
    std::shared_ptr<DocumentLayerController> layers;
    // None: no tapes.
    std::shared_ptr<TapeController> tapes;
    // None: no link marks.
    std::shared_ptr<HyperLinkController> links;
  };
  // What one paint of the view shares between its pages.
  struct Frame {
    const PdfPageLayout* layout = nullptr;
    // The part of the document plane the view shows.
    QRectF visibleDocumentRect;
    // Device pixels per document unit.
    double displayScale = 1;
    bool invertCanvasColors = false;
    bool darkMode = false;
  };

  PdfViewPagePainter(QString filePathName, QString studySetFolder, Sources sources, std::function<void()> repaint);

  // The page's snapshot, built on first request after any input changed.
  const CanvasDrawObjectList& pageDrawObjects(int pageNumber);
  // In page-content coordinates, grown by the reach of the ink.
  static QRectF pageObjectBounds(const CanvasDrawObjectInfo& object);

  // position is the page's 1-based place in the layout.
  void paintObjects(QPainter& canvas, const QRectF& pageRect, int position, int pageNumber, const Frame& frame);
  void paintTapes(QPainter& canvas, const QRectF& pageRect, int position, int pageNumber, const Frame& frame) const;
  void paintHyperLinks(QPainter& canvas, const QRectF& pageRect, int position, int pageNumber,
                       const Frame& frame) const;
  // Pictures, texts, then every stroke of the list in one batch.
  void paintObjectList(QPainter& canvas, const CanvasDrawObjectList& objects, const Frame& frame) const;

  // The pictures of the visible part of the pages with their display sizes.
  std::map<QString, QSizeF> visiblePictureSizes(const Frame& frame);
  // Pictures whose loads a paint may start.
  void setLoadablePictures(std::set<QString> paths) { _loadablePictures = std::move(paths); }

  // Drops the tiles under the changed strokes of this document.
  void onStrokeChange(const DrawPathChageInfo& change);
  // Strokes were hidden, shown or loaded without a notice of their own.
  void onStrokesRepainted() { ++_strokeVisibilityRevision; }
  void clearSnapshots();
  void setInteractionActive(bool active);
  void markPagesForSharpTransition();

  CanvasTileCache& tiles() { return _tiles; }

 private:
  struct SnapshotKey {
    qint64 strokeEdits;
    qint64 strokeVisibility;
    qint64 objects;
    qint64 layers;
    bool penOwnsStrokes;
    bool operator==(const SnapshotKey&) const = default;
  };
  using StrokeIndex = SpatialIndex<std::shared_ptr<CanvasDrawObjectInfo>>;
  struct PageSnapshot {
    CanvasDrawObjectList objects;
    StrokeIndex strokeIndex;
    StrokeIndex markerIndex;
    SpatialIndex<std::shared_ptr<CanvasDrawObjectInfo>> objectIndex;
  };

  SnapshotKey _currentKey() const;
  bool _penOwnsStrokes() const;
  PageSnapshot& _snapshot(int pageNumber);
  PageSnapshot _buildSnapshot(int pageNumber) const;
  // Marker strokes and the other strokes of a page lie in tiles of their
  // own, so that every marker stays under every other stroke.
  QString _tileScope(int pageNumber, bool otherStrokes) const;
  void _paintTiledStrokes(QPainter& canvas, StrokeIndex& index, const QString& scope, const QRectF& visible,
                          int pageNumber, const Frame& frame);
  QPointF _contentOrigin(const QRectF& pageRect, int position, const Frame& frame) const;

  QString _filePathName;
  QString _studySetFolder;
  Sources _sources;
  std::optional<SnapshotKey> _snapshotKey;
  std::map<int, PageSnapshot> _pages;
  qint64 _strokeEditRevision = 0;
  qint64 _strokeVisibilityRevision = 0;
  std::set<QString> _loadablePictures;
  std::function<void()> _repaint;
  CanvasTileCache _tiles;
};
