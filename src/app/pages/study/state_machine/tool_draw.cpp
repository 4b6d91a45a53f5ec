/*
 * Keeps a copy of each document's strokes, paints the pages from it and paints the stroke being
 * written on an overlay. entry() subscribes to the draw controller and rereads the copies; leave()
 * ends the subscriptions and drops the gestures. Store changes arrive in _onStrokeChange, which
 * either swaps in rows that match strokes already shown or applies the change, releases the tiles
 * under it and repaints. Gesture state sits in one record per viewport, while viewports of the
 * same document share its copy. An overlay paint leaves its device transform in the record, which
 * later lets a live frame repaint only part of the overlay.
 */
#include "pages/study/state_machine/tool_draw.h"

#include "base/registered_controller.h"
#include "controllers/beautified_handwriting_controller.h"
#include "controllers/stroke_prediction_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/ruler_controller.h"
#include "controllers/tape_controller.h"
#include "folira/drawpath/scaled_raster_canvas.h"
#include "folira/drawpath/stroke_renderer.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/pdf_tool_viewport_overlay.h"
#include "pages/study/pdf_view.h"
#include "pages/study/pdf_view_page_layout.h"
#include "pages/study/state_machine/pdf_page_geometry.h"
#include "pages/study/state_machine/tool_hyper_link_preview.h"
#include "pages/study/state_machine/tool_lasso.h"
#include "pages/study/state_machine/tool_single_draw_object_transform.h"
#include "pages/study/study_detail_notice.h"
#include "toolkit/di/container.h"
#include "utils/canvas_night_mode.h"
#include "utils/draw_path_info_of.h"
#include "utils/drawing_input_policy.h"
#include "utils/stroke_bounds.h"

#include <QPainter>

namespace {

template <typename T>
std::shared_ptr<T> findIfRegistered() {
  auto& container = tk::Container::instance();
  return container.isRegistered<T>() ? container.find<T>() : nullptr;
}

// Document to viewport coordinates of a ready viewer.
QTransform documentToViewport(const PdfViewerController& viewer) {
  // The result of documentToGlobal is dereferenced unchecked, so the viewer must be ready. The
  // transform scales, then shifts: at zoom 2 with the origin at (10, 20), document point (5, 5)
  // lands on (20, 30).
  const QPointF origin = viewer.globalToLocal(*viewer.documentToGlobal(QPointF())).value_or(QPointF());
  const double zoom = viewer.currentZoom();
  return QTransform(zoom, 0, 0, zoom, origin.x(), origin.y());
}

// The same points and everything that shapes or colours the ink.
bool drawsAlike(const DrawPath& a, const DrawPath& b) {
  // The id is left out because the caller pairs the two strokes by id. A field that affects the
  // ink belongs here too, or a stored row that looks different would be accepted without a
  // repaint.
  return a.pointList() == b.pointList() && a.strokeKey() == b.strokeKey() && a.pageNumber == b.pageNumber &&
         a.layerId == b.layerId && a.brushType == b.brushType && a.color == b.color &&
         a.baseStrokeWidth == b.baseStrokeWidth && a.opacity == b.opacity &&
         a.strokeAlgorithmVersion == b.strokeAlgorithmVersion && a.traceCalmness == b.traceCalmness &&
         a.offsetXOfPage == b.offsetXOfPage && a.offsetYOfPage == b.offsetYOfPage && a.visable == b.visable;
}

}  // namespace

ToolDraw::ToolDraw()
    : _drawController(tk::Container::instance().find<DrawController>()),
      _commandManager(registeredController<CommandManager>()),
      _layerController(registeredController<DocumentLayerController>()),
      _rulerController(registeredController<RulerController>()),
      _tapeController(registeredController<TapeController>()),
      _glyphController(registeredController<BeautifiedHandwritingController>()),
      _hyperLinkPreview(std::make_unique<ToolHyperLinkPreview>()) {
  _pressureEraserTimer.setSingleShot(true);
  _pressureEraserTimer.setInterval(pressureEraserHoldMs);
  showNotice = [](QWidget* context, const QString& message) {
    if (context && context->window()) StudyDetailNotice::show(*context->window(), message);
  };
}

// Defined here because the header only forward declares types such as ToolHyperLinkPreview, and a
// unique_ptr needs the complete type to delete it.
ToolDraw::~ToolDraw() = default;

// The subscriptions live in _watches until leave() clears them. The copies in _documents outlive
// leave(), which is why they are reread here and not just created on demand.
void ToolDraw::entry() {
  _watches.push_back(_drawController->drawPathChageInfo.connect(
      [this](const DrawPathChageInfo& change) { _onStrokeChange(change); }));
  _watches.push_back(_drawController->repaintRequested.connect([this](const QString& scope) {
    // Documents without a copy need no reload: documentStrokes() reads them from the store on
    // first use.
    if (_documents.contains(scope)) _reloadDocument(scope);
  }));
  _watches.push_back(_drawController->currentTool.subscribe([this](DrawToolType tool) { _onDrawToolChanged(tool); }));
  _listenForGeometry();
  // The copies follow the store from here on; what changed while the tool
  // was not current is read again.
  for (auto& [filePathName, strokes] : _documents) _reloadDocument(filePathName);
}

// The automatically switched tool is put back while the currentTool subscription still stands, so
// the watches are cleared only afterwards. The gestures are reset before the tiles go, since
// rolling back an erase changes what the pages show.
void ToolDraw::leave() {
  if (_tapeSelectionTool) _tapeSelectionTool->leave();
  _tapeSelectionTool.reset();
  if (_objectTool) _objectTool->leave();
  _objectTool.reset();
  _cancelPressureEraserHold();
  _restoreToolAfterAutoSwitch();
  _watches.clear();
  _fountainArrivals.reset();
  _interactionActiveViewports.clear();
  _resetAll();
  _viewportTiles.clear();
}

bool ToolDraw::supportsInjectedSingleSelection() const {
  return _drawController->currentTool.value() != DrawToolType::pencil;
}

bool ToolDraw::_drawsStrokes() const {
  const DrawToolType tool = _drawController->currentTool.value();
  return tool == DrawToolType::pen || tool == DrawToolType::ballPointPen || tool == DrawToolType::marker;
}

// The eraser end of a stylus erases whatever tool is selected, so ask this and not currentTool
// alone.
bool ToolDraw::_isErasing(const ToolDrawViewport& record) const {
  return record.erasingWithStylusEnd || _drawController->currentTool.value() == DrawToolType::eraser;
}

bool ToolDraw::_shouldHandleDrawGesture(PointerKind kind) const {
  return DrawingInputPolicy::shouldHandleDrawingPointer(_drawController->drawMode.value(), kind);
}

// Creates the record on first use, whereas viewportRecord() returns null for a viewport that has
// none.
ToolDrawViewport& ToolDraw::_record(int viewportIndex) {
  auto& record = _viewports[viewportIndex];
  if (!record) record = std::make_unique<ToolDrawViewport>();
  return *record;
}

const ToolDrawViewport* ToolDraw::viewportRecord(int viewportIndex) const {
  const auto found = _viewports.find(viewportIndex);
  return found == _viewports.end() ? nullptr : found->second.get();
}

ToolDrawViewport* ToolDraw::_recordOwning(int pointerId) {
  for (auto& [index, record] : _viewports)
    if (record->activePointer == pointerId) return record.get();
  return nullptr;
}

// Null unless a pen, ballpoint or marker is selected. Otherwise it points at the setting the
// controller hands out by reference, so writes through it reach that object.
PathSetting* ToolDraw::_currentPathSetting() const {
  if (!_drawsStrokes()) return nullptr;
  return &_drawController->getPathSettingByTool(_drawController->currentTool.value());
}

// Null when the view is gone or the context is not a PdfView; qobject_cast accepts a null pointer.
PdfViewerController* ToolDraw::_viewerOf(const ToolDrawViewport& record) const {
  const auto* view = qobject_cast<PdfView*>(record.context.data());
  return view ? view->controller().get() : nullptr;
}

void ToolDraw::_repaintViewer(const ToolDrawViewport& record) const {
  if (PdfViewerController* viewer = _viewerOf(record)) viewer->pdfDrawRefresh();
}

void ToolDraw::_notice(const ToolDrawViewport& record, const QString& message) const {
  if (showNotice) showNotice(record.context.data(), message);
}

// At most one repaint a frame: update() requests coalesce until the
// overlay paints.
void ToolDraw::_requestLiveStrokeRefresh(ToolDrawViewport& record) {
  // The child search runs only while no overlay is held, which keeps it out of the path of every
  // sample.
  if (!record.overlay && record.context) record.overlay = record.context->findChild<PdfToolViewportOverlay*>();
  if (record.overlay) record.overlay->requestRepaint();
}

ToolDrawDocumentStrokes& ToolDraw::documentStrokes(const QString& filePathName) const {
  const auto found = _documents.find(filePathName);
  if (found != _documents.end()) return found->second;
  // std::map does not move its entries, so the returned reference stays valid when other documents
  // are added.
  _documents.emplace(filePathName, ToolDrawDocumentStrokes());
  _reloadDocument(filePathName);
  return _documents.at(filePathName);
}

// The store's strokes, with what this tool shows that the store does not
// hold yet: finished strokes on their way and the results of erasing
// gestures that are not stored.
void ToolDraw::_reloadDocument(const QString& filePathName) const {
  ToolDrawDocumentStrokes& copy = _documents[filePathName];
  const DrawPathList& stored = _drawController->getDocumentDrawPath(filePathName);
  copy.replaceAll(stored);
  ++_documentRevisions[filePathName];
  // A finished stroke is appended only while the store lacks its id; otherwise it would show twice
  // once its add command has gone through.
  for (const auto& pending : _pendingStrokes) {
    const auto& stroke = pending.second;
    const bool held = std::any_of(stored.begin(), stored.end(), [&](const auto& s) { return s->id == stroke->id; });
    if (stroke->filePathName == filePathName && !held) copy.append(stroke);
  }
  // Erases in flight are replayed before the gestures still going on, because a later gesture may
  // cut a piece an earlier one made. Say the first turned A into A1 and A2, and the second turns
  // A1 into B: in this order A2 and B remain, while the reverse order would bring A1 back.
  const auto showErase = [&](const DrawPathList& deleted, const DrawPathList& added) {
    copy.remove(deleted);
    for (const auto& piece : added) copy.append(piece);
  };
  for (const EraseInFlight& erase : _erasesInFlight)
    if (erase.filePathName == filePathName) showErase(erase.deleted, erase.added);
  for (const auto& [index, record] : _viewports)
    if (record->filePathName == filePathName) showErase(record->deletePaths, record->addPaths);
}

void ToolDraw::_onStrokeChange(const DrawPathChageInfo& change) {
  const auto found = _documents.find(change.filePathName);
  if (found == _documents.end()) return;
  // A change that names no strokes says nothing about what differs, so the whole document is read
  // again.
  if (change.oldPaths.empty() && change.newPaths.empty()) {
    _reloadDocument(change.filePathName);
  } else if (_takeOwnStrokesAsStored(found->second, change)) {
    return;
  } else {
    // The copy is updated before the tiles are released, so that tiles laid again find the new
    // strokes. Both the old and the new areas are released: a moved stroke must vanish from one
    // place and appear in the other.
    found->second.applyChange(change);
    for (const auto& stroke : change.newPaths) _pendingStrokes.erase(stroke->id);
    _releaseTilesUnder(change.oldPaths);
    _releaseTilesUnder(change.newPaths);
  }
  for (const auto& [index, record] : _viewports)
    if (record->filePathName == change.filePathName) _repaintViewer(*record);
}

// The store adds a copy of what the tool committed, sharing its points:
// the page already shows it, so neither its tiles nor the view are redone.
// Anything else, such as a stroke an eraser took meanwhile, is a change.
bool ToolDraw::_takeOwnStrokesAsStored(ToolDrawDocumentStrokes& copy, const DrawPathChageInfo& change) {
  if (change.changeType != EDrawPathChageType::add || !change.oldPaths.empty()) return false;
  // Works in two passes. All strokes are checked before one is swapped, so a mismatch returns with
  // the copy untouched.
  std::vector<std::shared_ptr<DrawPath>> held;
  for (const auto& stroke : change.newPaths) {
    const auto pending = _pendingStrokes.find(stroke->id);
    if (pending == _pendingStrokes.end() || !drawsAlike(*pending->second, *stroke)) return false;
    held.push_back(pending->second);
  }
  // Swaps each committed stroke for its stored row. If the third of three fails, the first two are
  // swapped back, so the caller applies the change to a copy still holding the tool's own strokes.
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (copy.replaceInPlace(held[i], change.newPaths[i])) continue;
    // Put back what was swapped: the change is applied as a whole instead.
    for (std::size_t j = 0; j < i; ++j) copy.replaceInPlace(change.newPaths[j], held[j]);
    return false;
  }
  // Reached only when every row took its place; from here on the store holds these strokes and a
  // reload need not add them.
  for (const auto& stroke : change.newPaths) _pendingStrokes.erase(stroke->id);
  return true;
}

void ToolDraw::_onDrawToolChanged(DrawToolType tool) {
  _cancelPressureEraserHold();
  // The tool's own switch to the eraser uses up the flag but keeps the gestures and the tool to
  // return to. Any other change, such as the user picking the marker meanwhile, forgets that tool
  // and drops the gestures.
  if (_isAutoSwitchingTool && tool == DrawToolType::eraser && _autoSwitchRestoreTool) {
    _isAutoSwitchingTool = false;
    return;
  }
  _isAutoSwitchingTool = false;
  _autoSwitchRestoreTool.reset();
  _clearTapeSelectionsForCurrentDocuments();
  _resetAll();
}

// Drops every gesture; erase results that were not stored leave the page
// again, since the store still holds what they removed.
void ToolDraw::_resetAll() {
  for (auto& [index, record] : _viewports) {
    // The rollback comes before reset(), while the record still describes what the gesture removed
    // and added.
    _rollBackPendingErase(*record);
    record->reset();
    _requestLiveStrokeRefresh(*record);
    _repaintViewer(*record);
  }
}

void ToolDraw::clearSelectionState(PdfViewerController& controller, int viewportIndex) {
  // The selected object is not part of a viewport record, so it is cleared even when the viewport
  // has none.
  _clearSelectedObject(controller);
  const auto found = _viewports.find(viewportIndex);
  if (found == _viewports.end()) return;
  _rollBackPendingErase(*found->second);
  found->second->reset();
  _requestLiveStrokeRefresh(*found->second);
}

void ToolDraw::setViewportInteractionActive(int viewportIndex, bool active) {
  // Tiles not created yet miss this call, but _interactionActiveViewports still notes the viewport
  // as active.
  if (const auto tiles = _viewportTiles.find(viewportIndex); tiles != _viewportTiles.end())
    tiles->second->setInteractionActive(active);
  if (!active) {
    _interactionActiveViewports.erase(viewportIndex);
    return;
  }
  if (const auto found = _viewports.find(viewportIndex); found != _viewports.end()) {
    found->second->predictionSession.reset();
    _requestLiveStrokeRefresh(*found->second);
  }
  _interactionActiveViewports.insert(viewportIndex);
}

void ToolDraw::draw(QPainter& canvas, const QRectF& pageRect, const PageInfo& page, const QString& filePathName,
                    PdfViewerController& controller, int viewportIndex, bool invertCanvasColors, bool darkMode) const {
  const int pageNumber = storedPageNumberOf(page);
  const std::optional<QPointF> origin = pdf_page_geometry::pageOriginInDocument(controller, pageNumber);
  if (!origin) return;
  // The visible part in page coordinates. For a page starting at y 800 in the document, a visible
  // span from 1000 to 1500 becomes 200 to 700.
  const QRectF visible = (pageRect & controller.visibleRect()).translated(-*origin);
  if (visible.isEmpty()) return;
  canvas.save();
  canvas.translate(*origin);
  // Device pixels per page unit: zoom 2 on a screen with a pixel ratio of 1.5 gives 3.
  const double displayScale = controller.currentZoom() * canvas.device()->devicePixelRatioF();
  // Stored before the tiles are painted, because _paintPageTiles is given neither the colours nor
  // the scale.
  _tileStyles[viewportIndex] = {invertCanvasColors, darkMode, displayScale};
  if (const QPointer<PdfView> view = _viewPainted(canvas)) _paintingViews[viewportIndex] = view;
  _paintPageTiles(canvas, filePathName, pageNumber, viewportIndex, visible);
  // The page shift is undone first, since the selection tools get pageRect in document
  // coordinates. They paint after the tiles and so lie over the strokes.
  canvas.restore();
  if (_hasTapeSelectionForViewport(viewportIndex))
    _tapeSelectionTool->draw(canvas, pageRect, page, filePathName, controller, viewportIndex, invertCanvasColors,
                             darkMode);
  if (_objectTool && _objectTool->selectedObjectCopy)
    _objectTool->draw(canvas, pageRect, page, filePathName, controller, viewportIndex, invertCanvasColors, darkMode);
}

void ToolDraw::drawViewportOverlay(QPainter& canvas, QSizeF, const QString& filePathName,
                                   PdfViewerController& controller, int viewportIndex, bool darkMode,
                                   bool invertCanvasColors) const {
  const ToolDrawViewport* record = viewportRecord(viewportIndex);
  // The record may belong to another document than the one painted, and documentToViewport needs a
  // ready viewer.
  if (!record || record->filePathName != filePathName || !controller.isReady()) return;
  canvas.save();
  // Taken before the document transform is combined in. _requestLiveStrokeFrame multiplies that
  // transform back on and compares the product with the layer's device.
  record->overlayToDevice = canvas.deviceTransform();
  record->overlayInvertedColors = invertCanvasColors;
  canvas.setTransform(documentToViewport(controller), true);
  if (record->eraserPosition) {
    canvas.setRenderHint(QPainter::Antialiasing);
    // The canvas is scaled by the zoom, so dividing by it keeps the outline one logical pixel
    // wide: at zoom 4, 0.25 times 4 is 1.
    canvas.setPen(QPen(QColor(darkMode ? 0xFFE0E0E0 : 0xFF616161), 1 / controller.currentZoom()));
    canvas.setBrush(QColor(darkMode ? 0x33FFFFFF : 0x22000000));
    canvas.drawEllipse(*record->eraserPosition, _eraserRadius(), _eraserRadius());
  }
  const bool painted =
      _withLiveStroke(*record, controller, invertCanvasColors, [&](const std::vector<DrawPathInfo>& strokes) {
        if (LiveStrokeLayer::draws(strokes.front()) && paintsScaledRasterImage(canvas))
          record->liveLayer.paint(canvas, strokes);
        else
          StrokeRenderer().renderStrokes(canvas, strokes, {.cacheStableStrokeBatch = false, .darkMode = darkMode});
      });
  // Finished only if a stroke was really handed to the painter; an overlay paint with just the
  // eraser circle does not count.
  if (painted) record->strokeFirstPaint.finish(QStringLiteral("pen.first_overlay_paint"));
  canvas.restore();
}

bool ToolDraw::_withLiveStroke(const ToolDrawViewport& record, PdfViewerController& viewer, bool invertCanvasColors,
                               const std::function<void(const std::vector<DrawPathInfo>&)>& use) const {
  const std::shared_ptr<DrawPath>& live = record.tempPath;
  const std::optional<QPointF> pageOrigin =
      live ? pdf_page_geometry::pageOriginInDocument(viewer, int(live->pageNumber)) : std::nullopt;
  if (!live || !pageOrigin || record.livePoints->empty()) return false;
  const StrokePoint last = record.livePoints->back();
  // No point is predicted for a straight line, for a pen that has gone idle or when the horizon is
  // 0.
  const std::optional<QPointF> predicted =
      record.straightLineActive || record.predictionIdle || predictionHorizonMs() <= 0
          ? std::nullopt
          : record.predictionSession.position(QPointF(last.x, last.y), predictionHorizonMs(), viewer.currentZoom());
  // Early strokes are painted smoothed, a fountain pen's as sampled. The
  // predicted point rides on the list for this call only: the live
  // geometry then grows from the points it already laid.
  const std::shared_ptr<StrokePointList> points =
      live->strokeAlgorithmVersion < 1 ? StrokePointList::make(record.liveSmoothing.update(record.livePoints))
                                       : record.livePoints;
  // Counted before the predicted point is appended: with 40 points laid and one predicted, the
  // list holds 41 and this stays 40. Unsmoothed strokes use the record's own list, so without
  // removeLast() below the guess would remain among the samples. The callback must therefore
  // finish with the points before it returns.
  const int realPointCount = int(points->size());
  if (predicted) points->append({predicted->x(), predicted->y(), last.pressure});
  DrawPathInfo::Fields fields =
      drawPathInfoOf(*live, {.invertCanvasColors = invertCanvasColors, .originShift = *pageOrigin, .ownPoints = true})
          .fields();
  fields.points = points;
  fields.isLive = true;
  fields.realPointCount = realPointCount;
  // The last sample's position and pressure are hashed along with the count, so a last point that
  // is replaced, not added, also gives a new version.
  fields.version = qHashMulti(0, record.livePoints->size(), last.x, last.y, last.pressure, viewer.currentZoom());
  use({DrawPathInfo(std::move(fields))});
  if (predicted) points->removeLast();
  return true;
}

// The live layer is brought up to the new samples at once on the device of
// the overlay's last paint, and the overlay repaints only the pixels that
// changed; the paint then only copies them. Anything else (another device,
// an early stroke, the first frame) repaints the whole overlay.
void ToolDraw::_requestLiveStrokeFrame(ToolDrawViewport& record, PdfViewerController& viewer) {
  if (!record.overlay && record.context) record.overlay = record.context->findChild<PdfToolViewportOverlay*>();
  if (!record.overlay) return;
  const LiveStrokeLayer& layer = record.liveLayer;
  const std::optional<QTransform> overlayToDevice = record.overlayToDevice;
  const QTransform device = overlayToDevice ? documentToViewport(viewer) * *overlayToDevice : QTransform();
  std::optional<QRegion> changed;
  // After a pan or zoom the product differs from the layer's device, so the partial path is
  // skipped. It is skipped with an eraser circle too, as the overlay paints that outside the live
  // layer.
  if (overlayToDevice && !layer.size().isEmpty() && layer.device() == device && !record.eraserPosition) {
    _withLiveStroke(record, viewer, record.overlayInvertedColors, [&](const std::vector<DrawPathInfo>& strokes) {
      if (LiveStrokeLayer::draws(strokes.front())) changed = record.liveLayer.advance(device, layer.size(), strokes);
    });
  }
  // No value means the layer was not advanced, which differs from an empty region.
  if (!changed) {
    record.overlay->requestRepaint();
    return;
  }
  const QTransform deviceToOverlay = overlayToDevice->inverted();
  QRegion area;
  // toAlignedRect rounds outwards so that no changed pixel is missed: at a scale of 1.5, device
  // columns 10 to 20 map to 6.67 to 13.33 and repaint 6 to 14.
  for (const QRect& rect : *changed) area += deviceToOverlay.mapRect(QRectF(rect)).toAlignedRect();
  record.overlay->requestRepaint(area);
}

double ToolDraw::predictionHorizonMs() { return StrokePredictionController::currentValue(); }
