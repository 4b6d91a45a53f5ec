// The layers of the canvas, bottom to top: background, stored content
// (extract highlights, search highlight, text boxes and pictures, strokes
// through the tile cache, markers, glyphs, tapes), the gesture previews, the
// live stroke and the laser trails.
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/stroke_prediction_controller.h"
#include "controllers/tape_controller.h"
#include "controllers/tape_settings.h"
#include "folira/drawpath/segment_geometry_loader.h"
#include "folira/drawpath/stroke_renderer.h"
#include "pages/study/canvas/added_canvas_stroke.h"
#include "pages/study/canvas/canvas_content_painter.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/canvas/infinite_canvas_viewport_background_painter.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "utils/canvas_night_mode.h"
#include "utils/dashed_path.h"
#include "utils/draw_path_info_of.h"
#include "utils/laser_pointer_overlay_painter.h"
#include "utils/stroke_bounds.h"
#include "utils/stroke_lays.h"
#include "utils/tape_paint_helper.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kDarkCanvas = 0xFF050505;
constexpr QRgb kSearchFill = 0x33FACC15;
constexpr QRgb kSearchLine = 0xFFFACC15;
constexpr QRgb kEraserFill = 0x28F44336;
constexpr QRgb kEraserLine = 0xFF9E9E9E;
constexpr QRgb kGuideLine = 0x88007AFF;
constexpr double kItemMargin = 24;
constexpr double kSearchMargin = 12;

const QPointF kScene(InfiniteCanvasController::sceneOffset, InfiniteCanvasController::sceneOffset);

std::vector<DrawPathInfo> infosOf(const DrawPathList& strokes, bool invert) {
  std::vector<DrawPathInfo> infos;
  infos.reserve(strokes.size());
  for (const auto& stroke : strokes) infos.push_back(drawPathInfoOf(*stroke, {invert, kScene}));
  return infos;
}

StrokeRenderOptions tileStrokeOptions(bool dark, std::optional<double> piecesPixelsPerUnit) {
  return {.cacheStableStrokeBatch = false,
          .darkMode = dark,
          .deferSegmentGeometry = true,
          .piecesPixelsPerUnit = piecesPixelsPerUnit};
}

}  // namespace

// Strict overlap: touching edges do not count.
bool InfiniteCanvasView::_canvasRectMayVisible(const QRectF& r, const QRectF& visible, double margin) {
  return !(r.right() + margin <= visible.left() || visible.right() <= r.left() - margin ||
           r.bottom() + margin <= visible.top() || visible.bottom() <= r.top() - margin);
}

InfiniteCanvasBackgroundStyle InfiniteCanvasView::_backgroundStyle() const {
  if (_params.backgroundColor && !_params.transparentBackground) return InfiniteCanvasBackgroundStyle::pureWhite;
  if (_params.backgroundStyleOverride) return *_params.backgroundStyleOverride;
  const auto config = _canvasController ? _canvasController->getConfig(_params.filePathName) : std::nullopt;
  return config ? config->backgroundStyle : InfiniteCanvasBackgroundStyle::lightDot;
}

QColor InfiniteCanvasView::_backgroundColor() const {
  if (_params.transparentBackground) return Qt::transparent;
  if (_params.backgroundColor) return *_params.backgroundColor;
  return CanvasNightMode::isDarkMode(*this) ? QColor(kDarkCanvas) : QColor(Qt::white);
}

qint64 InfiniteCanvasView::_tileRevision() const {
  const qint64 layers = _layerController ? _layerController->layerRevision.value() : 0;
  return qHashMulti(0, _strokeEdits, layers, _eraseEdits, _geometryArrivals, _selectionTileKey,
                    CanvasNightMode::shouldInvertCanvasContent(*this), CanvasNightMode::isDarkMode(*this));
}

void InfiniteCanvasView::paintEvent(QPaintEvent*) {
  _liveRepaintPending = false;
  QPainter painter(this);
  // The device's ratio: a grab into an image of its own may differ from
  // the screen's.
  const double dpr = painter.device()->devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  if (_stableLayerDirty || _stableLayer.size() != pixels || _stableLayer.devicePixelRatio() != dpr) {
    if (_stableLayer.size() != pixels) _stableLayer = QPixmap(pixels);
    _stableLayer.setDevicePixelRatio(dpr);
    _stableLayer.fill(Qt::transparent);
    QPainter layer(&_stableLayer);
    _paintStableLayer(layer);
    _stableLayerDirty = false;
  }
  // Copying the layer's pixels is cheapest, but over what a transparent
  // canvas lets through it would wipe the parent's drawing: on a window
  // without alpha, black.
  if (!_params.transparentBackground) painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawPixmap(0, 0, _stableLayer);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!isReady()) return;
  painter.save();
  painter.setTransform(viewMatrix(), true);
  painter.setRenderHint(QPainter::Antialiasing);
  _paintLiveStroke(painter);
  painter.restore();
  if (!_interaction.laserTraces->empty()) {
    const auto mapper = std::make_shared<const LaserPointerOverlayPainter::PointMapper>(
        [this](QPointF global) { return std::optional<QPointF>(mapFromGlobal(global)); });
    LaserPointerOverlayPainter(_interaction.laserTraces, _resolveLaserOpacity(), mapper).paint(painter, size());
  }
}

void InfiniteCanvasView::_paintStableLayer(QPainter& painter) {
  const QRectF visible = _resolveVisibleCanvasRect();
  _InfiniteCanvasViewportBackgroundPainter(_backgroundStyle(), _backgroundColor(), viewMatrix(), visible)
      .paint(painter, size());
  if (!isReady()) return;
  // Selected elements show as their working copies, above the rest.
  TextOrPictureExList objects = _buildPainterBaseDrawObjects(visible);
  std::erase_if(objects, [&](const auto& object) {
    return _interaction.tempSelectedObjectIds.contains(object->textOrPictureInfo.id);
  });
  TextOrPictureExList shown = objects;
  shown.insert(shown.end(), _interaction.tempSelectedObjects.begin(), _interaction.tempSelectedObjects.end());
  _updateVisibleImages(shown, painter.device()->devicePixelRatioF());
  std::vector<BeautifiedHandwritingGlyph> glyphs = _buildPainterBaseGlyphs();
  std::erase_if(glyphs, [&](const auto& glyph) { return _interaction.tempSelectedGlyphIds.contains(glyph.id); });
  painter.save();
  painter.setTransform(viewMatrix(), true);
  painter.setRenderHint(QPainter::Antialiasing);
  _paintExtractHighlights(painter, _buildCanvasExtractHighlights(), false, visible);
  if (const auto& highlight = _canvasController ? _canvasController->searchHighlight.value() : std::nullopt;
      highlight && highlight->filePathName == _params.filePathName &&
      _canvasRectMayVisible(highlight->rect, visible, kSearchMargin)) {
    const QRectF rect =
        highlight->rect.translated(kScene).adjusted(-kSearchMargin, -kSearchMargin, kSearchMargin, kSearchMargin);
    painter.setPen(QPen(QColor::fromRgba(kSearchLine), 2.0));
    painter.setBrush(QColor::fromRgba(kSearchFill));
    painter.drawRect(rect);
  }
  _paintDrawObjects(painter, objects);
  _paintStrokes(painter, visible);
  _paintGlyphs(painter, glyphs, visible);
  _paintTapes(painter, visible);
  _paintExtractHighlights(painter, _buildSelectedCanvasExtractHighlight(), true, visible);
  _paintSelection(painter);
  _paintPreview(painter);
  _paintExtractPreview(painter, visible);
  _paintLassoLine(painter);
  painter.restore();
}

bool InfiniteCanvasView::_isTiled(const DrawPath& stroke) const {
  return stroke.brushType != EBrushType::marker && !_interaction.tempSelectedPathIds.contains(stroke.id);
}

DrawPathList InfiniteCanvasView::_tileStrokesIn(const QRectF& sceneArea) const {
  DrawPathList found = _queryCanvasPaths(sceneArea.translated(-kScene));
  std::erase_if(found, [&](const auto& stroke) { return !_isTiled(*stroke); });
  return found;
}

void InfiniteCanvasView::_layTileStrokes(QPainter& painter, const DrawPathList& strokes,
                                         std::optional<double> piecesPixelsPerUnit) const {
  StrokeRenderer().renderStrokes(painter, infosOf(strokes, CanvasNightMode::shouldInvertCanvasContent(*this)),
                                 tileStrokeOptions(CanvasNightMode::isDarkMode(*this), piecesPixelsPerUnit));
}

// Non-marker strokes come from tiles; markers are painted directly on every
// paint, as they blend with what lies under them.
void InfiniteCanvasView::_paintStrokes(QPainter& painter, const QRectF& visible) {
  const bool invert = CanvasNightMode::shouldInvertCanvasContent(*this);
  const bool dark = CanvasNightMode::isDarkMode(*this);
  using Item = std::shared_ptr<DrawPath>;
  const double displayScale = InfiniteCanvasController::zoomOf(viewMatrix()) * painter.device()->devicePixelRatioF();
  // Late in a session the strokes under a change may have left the outline
  // cache since they were drawn: uniting the outlines of thousands of them
  // again would hold the frame for seconds. No tile image is laid finer
  // than its grid.
  const double tilePixelsPerUnit = CanvasTileCache::_resolveGridScale(displayScale);
  const std::function<void(QPainter&, const std::vector<Item>&)> itemPainter =
      [&](QPainter& tile, const std::vector<Item>& items) { _layTileStrokes(tile, items, tilePixelsPerUnit); };
  const CanvasTileCache::ItemLay<Item> itemLay = [&](const std::vector<Item>& items) {
    return stroke_lays::shapesLay(infosOf(items, invert), tileStrokeOptions(dark, tilePixelsPerUnit));
  };
  const std::function<std::vector<Item>(const QRectF&)> query = [&](const QRectF& sceneArea) {
    return _tileStrokesIn(sceneArea);
  };
  const std::function<bool(const Item&, const QRectF&)> overlaps = [](const Item& stroke, const QRectF& sceneRect) {
    return _canvasRectMayVisible(strokeBounds(*stroke), sceneRect.translated(-kScene));
  };
  // Cells whose tiles are not laid yet get the quick polylines, so that a
  // pan over a dense canvas never paints thousands of strokes in full.
  const std::function<void(QPainter&, const std::vector<Item>&)> preview = [&](QPainter& tile,
                                                                                const std::vector<Item>& items) {
    StrokeRenderer().renderFastPreview(tile, infosOf(items, invert), dark, true, tilePixelsPerUnit);
  };
  const QRectF sceneViewport = viewMatrix().inverted().mapRect(QRectF(QPointF(), QSizeF(size())));
  _tileCache->paintScene<Item>(painter, displayScale, itemPainter, itemLay, query, _tileRevision(), _params.filePathName,
                               sceneViewport, preview, overlaps);
  DrawPathList markers = _queryCanvasMarkerPaths(visible.adjusted(-64, -64, 64, 64));
  std::erase_if(markers, [&](const Item& stroke) { return _interaction.tempSelectedPathIds.contains(stroke->id); });
  if (!markers.empty())
    StrokeRenderer().renderStrokes(painter, infosOf(markers, invert), {.cacheStableStrokeBatch = false, .darkMode = dark});
}

// A batch of all the strokes of a tile lays the added ones last, as tiles
// lay them over their images, unless the renderer lays them earlier: it lays
// fountain ink before other ink, and fills the outlines of translucent ink
// of one colour together. Markers are not in tiles.
bool InfiniteCanvasView::_addedStrokesLayLast(const DrawPathList& added) const {
  const auto fountain = [](const auto& stroke) { return stroke->strokeAlgorithmVersion >= 1; };
  if (std::any_of(added.begin(), added.end(), [](const auto& stroke) {
        return stroke->opacity < 255 && stroke->brushType != EBrushType::marker;
      })) {
    return false;
  }
  QSet<QString> ids;
  for (const auto& stroke : added) ids.insert(stroke->id);
  return std::none_of(added.begin(), added.end(), [&](const auto& stroke) {
    if (!fountain(stroke)) return false;
    const DrawPathList under = _queryCanvasPaths(strokeBounds(*stroke));
    return std::any_of(under.begin(), under.end(),
                       [&](const auto& other) { return !fountain(other) && !ids.contains(other->id); });
  });
}

// The added strokes as the store holds them, in drawing order: a later
// edit of one of them changes its regions, which tiles lay again whole, so
// that what the painter lays of its old record there does not show. The
// view outlives its tile cache, which alone calls the painters. Workers lay
// the shapes taken of the strokes as the painter lays them; until then,
// frames show their stand-ins.
InfiniteCanvasView::_AddedStrokeLays InfiniteCanvasView::_addedStrokesLays(const DrawPathList& added) const {
  auto placed = std::make_shared<std::vector<AddedCanvasStroke>>();
  for (const auto& stroke : added) placed->emplace_back(stroke, strokeBounds(*stroke).translated(kScene), kScene);
  const auto addedIn = [this, placed](const QRectF& sceneArea) {
    std::vector<AddedCanvasStroke*> found;
    for (AddedCanvasStroke& stroke : *placed) {
      if (stroke.bounds.intersects(sceneArea) && _isTiled(*stroke.stroke) && !_isLeftOut(*stroke.stroke))
        found.push_back(&stroke);
    }
    return found;
  };
  const auto infosIn = [this, addedIn](const QRectF& sceneArea) {
    std::vector<DrawPathInfo> infos;
    for (AddedCanvasStroke* stroke : addedIn(sceneArea))
      infos.push_back(stroke->info(CanvasNightMode::shouldInvertCanvasContent(*this)));
    return infos;
  };
  return {
      .painter =
          [this, addedIn](QPainter& painter, const QRectF& sceneArea) {
            DrawPathList strokes;
            for (const AddedCanvasStroke* stroke : addedIn(sceneArea)) strokes.push_back(stroke->stroke);
            if (!strokes.empty()) _layTileStrokes(painter, strokes);
          },
      .detached =
          [this, infosIn](const QRectF& sceneArea) {
            return stroke_lays::shapesLay(infosIn(sceneArea),
                                          tileStrokeOptions(CanvasNightMode::isDarkMode(*this), std::nullopt));
          },
      .standIn =
          [this, addedIn](QPainter& painter, const QRectF& sceneArea) {
            std::vector<InkShapePtr> standIns;
            for (AddedCanvasStroke* stroke : addedIn(sceneArea))
              standIns.push_back(stroke->standIn(CanvasNightMode::shouldInvertCanvasContent(*this)));
            StrokeRenderer::paintShapes(painter, standIns);
          },
  };
}

// The tiled strokes that meet an area as the tiles' painter lays them, at
// the view's scale then. The view outlives its tile cache, which alone
// calls it.
CanvasTileCache::AreaLayTaker InfiniteCanvasView::_tileStrokesLay() const {
  return [this](const QRectF& sceneArea) {
    const double displayScale = InfiniteCanvasController::zoomOf(viewMatrix()) * devicePixelRatioF();
    return stroke_lays::shapesLay(
        infosOf(_tileStrokesIn(sceneArea), CanvasNightMode::shouldInvertCanvasContent(*this)),
        tileStrokeOptions(CanvasNightMode::isDarkMode(*this), CanvasTileCache::_resolveGridScale(displayScale)));
  };
}

// Tiles drew the stand-ins of strokes whose geometry was still to come:
// workers lay the regions of those of this canvas again, and frames show
// the stand-ins until then. Any canvas may have asked for a stroke, so each
// checks that the stroke is its own.
void InfiniteCanvasView::_handleSegmentGeometryArrived(const std::vector<DrawPathInfo>& ready) {
  if (_isDisposed) return;
  std::vector<QRectF> rects;
  bool selectedArrived = false;
  for (const DrawPathInfo& stroke : ready) {
    // Selected strokes are not in the tiles; their image is drawn again.
    if (_interaction.tempSelectedPathIds.contains(stroke.id())) {
      selectedArrived = true;
      continue;
    }
    const QRectF bounds = StrokeRenderer::inkBounds(stroke);
    const DrawPathList near = _queryCanvasPaths(bounds.translated(-kScene));
    if (std::any_of(near.begin(), near.end(), [&](const auto& path) { return path->id == stroke.id(); }))
      rects.push_back(bounds);
  }
  if (selectedArrived) ++_selectionGeometryArrivals;
  if (!rects.empty()) {
    ++_geometryArrivals;
    _tileCache->advanceRevisionByRestyling(_params.filePathName, _tileRevision(), rects, _tileStrokesLay());
  }
  if (selectedArrived || !rects.empty()) _repaint();
}

void InfiniteCanvasView::_paintTapes(QPainter& painter, const QRectF& visible) {
  for (const Tape& tape : _getCanvasTapes()) {
    if (_interaction.tempSelectedTapeIds.contains(tape.id)) continue;
    if (_canvasRectMayVisible(CanvasContentPainter::tapeBounds(tape), visible, kItemMargin))
      CanvasContentPainter::paintTape(painter, tape, _params.tapeCoveredOverride.value_or(tape.isVisual), kScene);
  }
}

// The working copies of the selection, the strokes under the drag's
// matrix until they are laid anew at its end, and the frame with handles.
void InfiniteCanvasView::_paintSelection(QPainter& painter) {
  const auto& s = _interaction;
  if (!s.hasSelectedElements()) return;
  const bool invert = CanvasNightMode::shouldInvertCanvasContent(*this);
  TextOrPictureExList objects = s.tempSelectedObjects;
  std::erase_if(objects, [&](const auto& object) { return object->textOrPictureInfo.id == _editedCanvasTextId; });
  _paintDrawObjects(painter, objects);
  if (!s._tempSelectedPaths.empty()) _paintSelectedStrokes(painter, invert);
  _paintGlyphs(painter, s.tempSelectedGlyphs, _resolveVisibleCanvasRect());
  for (const Tape& tape : s.tempSelectedTapes)
    CanvasContentPainter::paintTape(painter, tape, _params.tapeCoveredOverride.value_or(tape.isVisual), kScene);
  if (s._selectionBounds && !_isFinishingSelection && !_editedCanvasTextId)
    DrawObjectTransformHelpers::drawSelectionHandles(painter, s._selectionBounds->translated(kScene),
                                                     s._selectionRotation, _effectiveCanvasDisplayScale());
}

// Markers blend with what lies under them and are laid every frame, under
// the other ink; that ink is laid once into an image that the frames of a
// drag only move. As in the tiles, strokes whose geometry is still to come
// show as stand-ins until the workers hand it over.
void InfiniteCanvasView::_paintSelectedStrokes(QPainter& painter, bool invert) {
  const bool dark = CanvasNightMode::isDarkMode(*this);
  DrawPathList markers;
  DrawPathList ink;
  for (const auto& stroke : _interaction._tempSelectedPaths)
    (stroke->brushType == EBrushType::marker ? markers : ink).push_back(stroke);
  if (!markers.empty()) {
    painter.save();
    painter.setTransform(_selectionPreviewMatrix * painter.transform());
    StrokeRenderer().renderStrokes(painter, infosOf(markers, invert), {.cacheStableStrokeBatch = false, .darkMode = dark});
    painter.restore();
  }
  if (ink.empty()) return;
  std::optional<std::vector<DrawPathInfo>> infos;
  const auto inkInfos = [&]() -> const std::vector<DrawPathInfo>& {
    if (!infos) infos = infosOf(ink, invert);
    return *infos;
  };
  const auto bounds = [&] {
    QRectF united;
    for (const DrawPathInfo& info : inkInfos()) united = united.united(StrokeRenderer::inkBounds(info));
    return united;
  };
  // A selection made late in a long session holds strokes whose outlines
  // the cache let go since they were drawn: uniting the outlines of
  // thousands of them again would hold the frame for seconds.
  const auto lay = [&](QPainter& canvas) {
    const double pixelsPerUnit = std::sqrt(std::abs(canvas.deviceTransform().determinant()));
    StrokeRenderer().renderStrokes(canvas, inkInfos(),
                                   {.cacheStableStrokeBatch = false, .darkMode = dark, .deferSegmentGeometry = true,
                                    .piecesPixelsPerUnit = pixelsPerUnit, .rasterCache = false});
  };
  _selectionInk.paint(painter, _selectionPreviewMatrix, QSizeF(size()), _selectionInkContent(ink, invert, dark), bounds,
                      lay);
}

// Changes with every stroke copy and with what is drawn of it: the list
// holds new copies after each edit, and geometry that arrived replaces
// stand-ins.
qint64 InfiniteCanvasView::_selectionInkContent(const DrawPathList& ink, bool invert, bool dark) const {
  std::size_t seed = qHashMulti(0, ink.size(), invert, dark, _selectionGeometryArrivals);
  for (const auto& stroke : ink)
    seed = qHashMulti(seed, stroke.get(), stroke->pointList().get(), stroke->offsetXOfPage, stroke->offsetYOfPage,
                      stroke->color, stroke->opacity, stroke->baseStrokeWidth, stroke->lastUpdateTime.toMSecsSinceEpoch());
  return qint64(seed);
}

void InfiniteCanvasView::_paintLassoLine(QPainter& painter) {
  const auto& points = _interaction.lassoPoints;
  if (points.size() < 2) return;
  QPainterPath line(points.front() + kScene);
  for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(points[i] + kScene);
  const double s = std::max(_effectiveCanvasDisplayScale(), 0.001);
  painter.setPen(QPen(QColor::fromRgba(kGuideLine), 1.5 / s));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(createDashedPath(line, 6 / s, 4 / s));
}

void InfiniteCanvasView::_paintPreview(QPainter& painter) {
  if (const auto& point = _interaction._eraserPoint; point && _drawController) {
    const double r = _eraserSetting().eraserRadius.value();
    painter.setPen(QPen(QColor::fromRgba(kEraserLine), 0.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(QColor::fromRgba(kEraserFill));
    painter.drawEllipse(*point + kScene, r, r);
  }
  if (_interaction._tapeStart && _interaction._tapeCurrent && _tapeController) {
    const TapeSettings& settings = _tapeSettings();
    const QPointF start = *_interaction._tapeStart;
    const QPointF current = *_interaction._tapeCurrent;
    std::optional<QPainterPath> path;
    if (settings.currentDrawMode.value() == TapeDrawMode::rect) {
      const QRectF rect = QRectF(start, current).normalized();
      if (rect.width() > 0 && rect.height() > 0) {
        path.emplace();
        path->addRect(rect.translated(kScene));
      }
    } else {
      path = TapePaintHelper::createTapePath(start + kScene, _calculateAdjustedTapeEnd(start, current) + kScene,
                                             settings.currentTapeWidth.value());
    }
    if (path)
      TapePaintHelper::drawCoveredTapeStyle(painter, *path, QColor::fromRgba(settings.currentTapeColor.value()),
                                            TapePatternCoordinateSpace::canvasMillimeter,
                                            settings.currentTapeStyle.value());
  }
}

void InfiniteCanvasView::_paintLiveStroke(QPainter& painter) {
  _paintStraightLineGuide(painter);
  const auto& style = _interaction.liveStrokeSetting;
  if (!style || !_interaction.liveStrokeId || _interaction.livePoints->empty()) {
    // The layer's image is as large as the window: it goes with the stroke.
    _liveLayer = LiveStrokeLayer();
    return;
  }
  QColor color = QColor::fromRgba(style->color);
  color.setAlpha(int(std::clamp<qint64>(style->opacity, 0, 255)));
  // No tail while the pen rests, follows a ruler edge or draws a line.
  const double horizonMs = StrokePredictionController::currentValue();
  const bool predicts =
      !_interaction.predictionIdle && !_interaction.rulerRegion && !_interaction.straightLineActive && horizonMs > 0;
  StrokePointList& points = *_interaction.livePoints;
  const StrokePoint last = points.back();
  const std::optional<QPointF> predicted =
      predicts ? _interaction.predictionSession.position(QPointF(last.x, last.y), horizonMs,
                                                         _effectiveCanvasDisplayScale())
               : std::nullopt;
  const int realPointCount = int(points.size());
  // The predicted point rides on the list for this paint only.
  if (predicted) points.append({predicted->x(), predicted->y(), last.pressure});
  const DrawPathInfo info({.id = QStringLiteral("canvas_preview_") + *_interaction.liveStrokeId,
                           .strokeAlgorithmVersion = style->brushType == EBrushType::pen ? 1 : 0,
                           .traceCalmness = style->traceCalmness,
                           .scale = 1,
                           .color = CanvasNightMode::invertCanvasColor(color, CanvasNightMode::shouldInvertCanvasContent(*this)),
                           .points = _interaction.livePoints,
                           .offset = kScene,
                           .width = style->strokeWidth,
                           .version = qint64(qHashMulti(0, _interaction.liveStrokeRevision, predicted.has_value())),
                           .isMarker = style->brushType == EBrushType::marker,
                           .isLive = true,
                           .realPointCount = realPointCount});
  // A fountain stroke's layer fills only what the new samples changed: the
  // whole outline filled each frame costs more the longer the stroke grows.
  _liveLayer.paintAmong(painter, {info},
                        {.cacheStableStrokeBatch = false, .darkMode = CanvasNightMode::isDarkMode(*this)});
  if (predicted) points.removeLast();
}

// One screen pixel wide with 8-pixel dashes, across the visible canvas.
void InfiniteCanvasView::_paintStraightLineGuide(QPainter& painter) {
  const auto& start = _interaction.straightLineStart;
  const auto& axis = _interaction.straightLineSnapAxis;
  if (!_interaction.straightLineActive || !start || !axis) return;
  const double s = std::max(_effectiveCanvasDisplayScale(), 0.001);
  const QRectF visible = _resolveVisibleCanvasRect();
  QPainterPath line;
  if (*axis == StraightLineSnapAxis::vertical) {
    line.moveTo(QPointF(start->x(), visible.top()) + kScene);
    line.lineTo(QPointF(start->x(), visible.bottom()) + kScene);
  } else {
    line.moveTo(QPointF(visible.left(), start->y()) + kScene);
    line.lineTo(QPointF(visible.right(), start->y()) + kScene);
  }
  painter.setPen(QPen(QColor::fromRgba(kGuideLine), 1 / s));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(createDashedPath(line, 8 / s, 6 / s));
}
