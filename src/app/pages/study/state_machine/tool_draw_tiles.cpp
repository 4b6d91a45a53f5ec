// The pages' strokes as the pen tool paints them: through tiles of each
// viewport, recorded as the shapes of their strokes and laid by workers,
// so that no frame builds geometry or lays a page of strokes itself.
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "folira/drawpath/segment_geometry_loader.h"
#include "folira/drawpath/stroke_renderer.h"
#include "pages/study/pdf_view.h"
#include "pages/study/state_machine/tool_draw.h"
#include "utils/draw_path_info_of.h"
#include "utils/stroke_bounds.h"
#include "utils/stroke_lays.h"

#include <QPainter>

namespace {

using Item = std::shared_ptr<DrawPath>;

std::vector<DrawPathInfo> infosOf(const std::vector<Item>& strokes, bool invertCanvasColors) {
  std::vector<DrawPathInfo> infos;
  infos.reserve(strokes.size());
  for (const auto& stroke : strokes) infos.push_back(drawPathInfoOf(*stroke, {invertCanvasColors}));
  return infos;
}

// Strokes whose geometry is still to come show their stand-ins until
// workers have built it; no tile image is laid finer than its grid.
StrokeRenderOptions tileOptions(bool darkMode, double displayScale) {
  return {.cacheStableStrokeBatch = false,
          .darkMode = darkMode,
          .deferFountainGeometry = true,
          .deferSegmentGeometry = true,
          .piecesPixelsPerUnit = CanvasTileCache::_resolveGridScale(displayScale)};
}

bool isFountain(const DrawPath& stroke) { return stroke.strokeAlgorithmVersion >= 1; }

}  // namespace

void ToolDraw::_paintPageTiles(QPainter& canvas, const QString& filePathName, int pageNumber, int viewportIndex,
                               const QRectF& visible) const {
  const TileStyle style = _tileStyles[viewportIndex];
  const StrokeRenderOptions options = tileOptions(style.darkMode, style.displayScale);
  const CanvasTileCache::ItemPainter<Item> painter = [&](QPainter& tile, const std::vector<Item>& items) {
    StrokeRenderer::paintShapes(tile, _tileShapes.shapesOf(infosOf(items, style.invertCanvasColors), options));
  };
  const CanvasTileCache::ItemLay<Item> lay = [&](const std::vector<Item>& items) {
    return stroke_lays::layOf(_tileShapes.shapesOf(infosOf(items, style.invertCanvasColors), options));
  };
  const CanvasTileCache::ItemPainter<Item> standIns = [&](QPainter& tile, const std::vector<Item>& items) {
    StrokeRenderer::paintShapes(tile, stroke_lays::standIns(infosOf(items, style.invertCanvasColors), options));
  };
  const CanvasTileCache::ItemLay<Item> standInsLay = [&](const std::vector<Item>& items) {
    return stroke_lays::standInsLay(infosOf(items, style.invertCanvasColors), options);
  };
  const std::function<std::vector<Item>(const QRectF&)> query = [&](const QRectF& area) {
    return _tileStrokesIn(filePathName, pageNumber, area);
  };
  _tilesOf(viewportIndex).paintScene<Item>(canvas, style.displayScale, painter, lay, query,
                                           _tileRevision(viewportIndex, filePathName, pageNumber),
                                           _tileScope(filePathName, pageNumber), visible, standIns, {}, standInsLay);
}

DrawPathList ToolDraw::_tileStrokesIn(const QString& filePathName, qint64 pageNumber, const QRectF& area) const {
  DrawPathList found = documentStrokes(filePathName).query(pageNumber, area);
  if (_layerController)
    std::erase_if(found, [&](const Item& stroke) { return !_layerController->isLayerVisible(stroke->layerId); });
  return found;
}

// The view whose page layer a painter paints, when it paints one of a
// view's widgets.
QPointer<PdfView> ToolDraw::_viewPainted(QPainter& canvas) {
  for (QObject* object = dynamic_cast<QWidget*>(canvas.device()); object; object = object->parent()) {
    if (auto* view = qobject_cast<PdfView*>(object)) return view;
  }
  return nullptr;
}

// A tile laid while no pen has touched the viewport still repaints the view
// that painted it last.
CanvasTileCache& ToolDraw::_tilesOf(int viewportIndex) const {
  auto& tiles = _viewportTiles[viewportIndex];
  if (!tiles) {
    tiles = std::make_unique<CanvasTileCache>([weak = std::weak_ptr<const ToolDraw>(weak_from_this()), viewportIndex] {
      const auto self = weak.lock();
      if (!self) return;
      if (const ToolDrawViewport* record = self->viewportRecord(viewportIndex); record && self->_viewerOf(*record)) {
        self->_repaintViewer(*record);
      } else if (const QPointer<PdfView> view = self->_paintingViews[viewportIndex]) {
        view->controller()->pdfDrawRefresh();
      }
    });
    tiles->setInteractionActive(_interactionActiveViewports.contains(viewportIndex));
  }
  return *tiles;
}

QString ToolDraw::_tileScope(const QString& filePathName, qint64 pageNumber) {
  return filePathName + QStringLiteral("|%1").arg(pageNumber);
}

qint64 ToolDraw::_tileRevision(int viewportIndex, const QString& filePathName, qint64 pageNumber) const {
  const TileStyle style = _tileStyles[viewportIndex];
  const QString scope = _tileScope(filePathName, pageNumber);
  // Hiding or showing a layer lays the tiles again.
  const qint64 layers = _layerController ? _layerController->layerRevision.value() : 0;
  return qHashMulti(0, filePathName, pageNumber, _documentRevisions[filePathName], _pageEdits[scope],
                    _geometryArrivals[scope], style.invertCanvasColors, style.darkMode, layers);
}

// Tiles under the strokes keep their images and paint those few strokes
// directly until they are laid again: a commit does not lay whole tiles of
// a crowded page again on its frame.
void ToolDraw::_releaseTilesUnder(const DrawPathList& strokes) const {
  struct Edit {
    QString filePathName;
    qint64 pageNumber;
    std::vector<QRectF> rects;
  };
  std::map<QString, Edit> edits;
  for (const auto& stroke : strokes) {
    Edit& edit = edits[_tileScope(stroke->filePathName, stroke->pageNumber)];
    edit.filePathName = stroke->filePathName;
    edit.pageNumber = stroke->pageNumber;
    edit.rects.push_back(strokeBounds(*stroke, false, pointsPerMillimetre));
  }
  for (const auto& [scope, edit] : edits) {
    ++_pageEdits[scope];
    for (const auto& [index, tiles] : _viewportTiles)
      tiles->advanceRevision(scope, _tileRevision(index, edit.filePathName, edit.pageNumber), edit.rects);
  }
}

// A batch of the page's strokes lays markers first, fountain ink next and
// other ink last, and fills translucent ink of one colour together: a
// stroke lies over everything it meets when nothing it meets is laid after
// it.
bool ToolDraw::_laysLastOnItsPage(const DrawPath& stroke) const {
  if (stroke.brushType != EBrushType::marker && stroke.opacity < 255) return false;
  const DrawPathList under = _tileStrokesIn(stroke.filePathName, stroke.pageNumber,
                                            strokeBounds(stroke, false, pointsPerMillimetre));
  return std::none_of(under.begin(), under.end(), [&](const Item& other) {
    if (other->id == stroke.id || other->brushType == EBrushType::marker) return false;
    if (stroke.brushType == EBrushType::marker) return true;
    return isFountain(stroke) && !isFountain(*other);
  });
}

// The frame after the pen lifts lays the one stroke into the images of the
// tiles it meets, instead of laying the strokes under it again there.
void ToolDraw::_addToTiles(const std::shared_ptr<DrawPath>& stroke) const {
  if (!_laysLastOnItsPage(*stroke)) {
    _releaseTilesUnder({stroke});
    return;
  }
  const QString scope = _tileScope(stroke->filePathName, stroke->pageNumber);
  const QRectF bounds = strokeBounds(*stroke, false, pointsPerMillimetre);
  ++_pageEdits[scope];
  for (const auto& [index, tiles] : _viewportTiles) {
    const TileStyle style = _tileStyles[index];
    // One stroke: its geometry is built at once.
    const StrokeRenderOptions options{.cacheStableStrokeBatch = false, .darkMode = style.darkMode};
    const std::vector<DrawPathInfo> info = infosOf({stroke}, style.invertCanvasColors);
    tiles->advanceRevisionByAdding(
        scope, _tileRevision(index, stroke->filePathName, stroke->pageNumber), {bounds},
        [=](QPainter& painter, const QRectF& area) {
          if (bounds.intersects(area)) StrokeRenderer().renderStrokes(painter, info, options);
        },
        [=](const QRectF& area) {
          return bounds.intersects(area) ? stroke_lays::shapesLay(info, options) : CanvasTileCache::DetachedLay();
        });
  }
}

CanvasTileCache::AreaLayTaker ToolDraw::_tileStrokesLay(int viewportIndex, const QString& filePathName,
                                                        qint64 pageNumber) const {
  return [this, viewportIndex, filePathName, pageNumber](const QRectF& area) {
    const TileStyle style = _tileStyles[viewportIndex];
    return stroke_lays::layOf(
        _tileShapes.shapesOf(infosOf(_tileStrokesIn(filePathName, pageNumber, area), style.invertCanvasColors),
                             tileOptions(style.darkMode, style.displayScale)));
  };
}

// Tiles showed the stand-ins of strokes whose geometry was still to come:
// workers lay the regions of those of the tool's pages again, and frames
// show the stand-ins until then. Any page may have asked for a stroke, so
// the pages painted are asked whether they hold it.
void ToolDraw::_onGeometryArrived(const std::vector<DrawPathInfo>& ready) {
  struct Arrival {
    QString filePathName;
    qint64 pageNumber;
    std::vector<QRectF> rects;
  };
  std::map<QString, Arrival> arrivals;
  for (const DrawPathInfo& stroke : ready) {
    const QRectF bounds = StrokeRenderer::inkBounds(stroke);
    for (auto& [filePathName, strokes] : _documents) {
      for (qint64 pageNumber : strokes.indexedPageNumbers()) {
        const DrawPathList near = strokes.query(pageNumber, bounds);
        if (std::none_of(near.begin(), near.end(), [&](const Item& path) { return path->id == stroke.id(); }))
          continue;
        Arrival& arrival = arrivals[_tileScope(filePathName, pageNumber)];
        arrival.filePathName = filePathName;
        arrival.pageNumber = pageNumber;
        arrival.rects.push_back(bounds);
      }
    }
  }
  for (const auto& [scope, arrival] : arrivals) {
    ++_geometryArrivals[scope];
    for (const auto& [index, tiles] : _viewportTiles)
      tiles->advanceRevisionByRestyling(scope, _tileRevision(index, arrival.filePathName, arrival.pageNumber),
                                        arrival.rects, _tileStrokesLay(index, arrival.filePathName, arrival.pageNumber));
    for (const auto& [index, record] : _viewports)
      if (record->filePathName == arrival.filePathName) _repaintViewer(*record);
  }
}

void ToolDraw::_listenForGeometry() {
  _fountainArrivals = FountainGeometryLoader::instance().listen(
      [this](const std::vector<DrawPathInfo>& ready, const std::vector<FinishedFountainGeometry>&) {
        _onGeometryArrived(ready);
      });
  _watches.push_back(SegmentGeometryLoader::instance().geometryArrived.connect(
      [this](const std::vector<DrawPathInfo>& ready) { _onGeometryArrived(ready); }));
}
