/*
 * Hosts the mind map: lays out the canvas and its toolbar strip, routes input, paints the layers,
 * and saves and restores the view. Pointer samples go to the drawing overlay first, then to the
 * gesture machine if the overlay declines, and mouse and touch samples also to the pan and zoom
 * viewer. These parts meet in the shared controller: the machine switches panning there, the
 * viewer changes its transform, and subscriptions turn such changes into repaints, image loading
 * and delayed saves. Nothing is placed until the canvas first has a size. Work that outlives a
 * wait checks that the widget still exists and that the same map is current.
 */
#include "pages/mind/mind_map_viewer.h"

#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/mind_map_zoom_favorites_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/review_controller.h"
#include "base/registered_controller.h"
#include "pages/home/home_design.h"
#include "pages/mind/dragging_node_line_painter.h"
#include "pages/mind/fixed_node_line_painter.h"
#include "pages/mind/map_node_painter.h"
#include "pages/mind/mind_map_background_board_painter.h"
#include "pages/mind/mind_map_canvas_area.h"
#include "pages/mind/mind_map_drawing_overlay.h"
#include "pages/mind/mind_map_frame_background_painter.h"
#include "pages/mind/mind_map_free_text_painter.h"
#include "pages/mind/mind_map_machine.h"
#include "pages/study/canvas/vorazo_interactive_viewer.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/document_toolbar.h"
#include "pages/study/document_zoom_badge.h"
#include "pages/study/shortcuts/shortcut_canvas_scope.h"
#include "toolkit/async/detach.h"
#include "utils/canvas_night_mode.h"

#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <utility>

MindMapViewer::MindMapViewer(QWidget* parent, std::function<void(const QString&)> notice)
    : QWidget(parent),
      _maps(std::dynamic_pointer_cast<MindMapControllerImpl>(registeredController<MindMapController>())),
      _notice(std::move(notice)) {
  setObjectName(QStringLiteral("mind_map_viewer"));
  _canvasArea = new MindMapCanvasArea(
      this, {.paint = [this](QPainter& painter, const QRect& dirty) { paintMap(painter, dirty); },
             .event = [this](QEvent& event) { return _handleCanvasEvent(event); },
             .resized = [this] { _handleViewportSizeChanged(); }});
  // The machine and the pointer dispatcher call each other through callbacks, so that selecting on
  // the map and selecting in the drawing canvas can clear one another. The lambdas look up the
  // members only when called.
  _currentState = std::make_unique<MindMapMachine>(
      MindMapMachine::OverlayCallbacks{
          .hideCanvasOverlays = [this] { _pointerDispatcher.hideCanvasTransientOverlays(); },
          .clearCanvasOverlaySelection = [this] { _pointerDispatcher.clearCanvasSelection(); },
          .hasCanvasOverlaySelection = [this] { return _pointerDispatcher.hasCanvasSelection(); }},
      _notice);
  _pointerDispatcher.setMindMapToolbarCallbacks([this] { _currentState->clearSelectionFromCanvas(); },
                                                [this] { _currentState->hideToolbar(); });
  // The machine maps global pointer positions through this widget; without it, it finds no canvas
  // point.
  _maps->canvasKey = _canvasArea;
  new ShortcutCanvasScope(_canvasArea);
  _drawingOverlay = std::make_unique<MindMapDrawingOverlay>(*_canvasArea, *_maps, _pointerDispatcher);
  // The tools of the drawing canvas, in the strip above the map.
  if (InfiniteCanvasView::areRequiredControllersRegistered()) {
    _toolbar = new DocumentToolbar(
        this, {.showMessage = _notice, .drawsOnMindMap = [maps = _maps] { return maps->currentMindmap.has_value(); }});
    _toolbar->setObjectName(QStringLiteral("mind_map_toolbar"));
  }
  // A stylus never pans or zooms the map; the kinds here have no trackpad,
  // which reaches the viewer as wheel events.
  _viewer = std::make_unique<VorazoInteractiveViewer>(_maps->transformationController, MindMapControllerImpl::minScale,
                                                      MindMapControllerImpl::maxScale,
                                                      std::set<PointerKind>{PointerKind::mouse, PointerKind::touch},
                                                      scaleFactor);
  // Asked while the viewer handles input, so a hold taken by the machine works at once without
  // telling the viewer.
  _viewer->panEnabled = [maps = _maps] { return maps->isPanEnabled.value(); };
  _viewer->scaleEnabled = [this] { return !_isZoomLocked(); };
  _viewer->onInteractionEnd = [this](const auto&) { _saveMatrixAtInteractionEnd(); };
  _zoomOverlay = std::make_shared<DocumentZoomOverlayController>();
  _zoomBadge = new DocumentZoomBadge(
      this, 0,
      {.overlay = _zoomOverlay,
       .favorites = registeredController<MindMapZoomFavoritesController>(),
       .applyZoom = [this](double unifiedZoom) { _applyMindMapUnifiedZoom(unifiedZoom); },
       .topOffset = zoomBadgeTop});
  // Single shot and restarted by each change, so a run of view changes is saved once, after it
  // pauses.
  _matrixSaveTimer.setSingleShot(true);
  _matrixSaveTimer.setInterval(matrixSaveDelayMs);
  connect(&_matrixSaveTimer, &QTimer::timeout, this, [this] { _flushPendingMatrixSave(); });

  _subscriptions.push_back(
      _maps->transformationController.subscribe([this](const QTransform&) { _handleMindMapTransformChanged(); }));
  // Each revision only signals that something changed; the repaint reads the current data from the
  // controller.
  for (tk::Rx<qint64>* revision : {&_maps->nodeRevision(), &_maps->lineRevision(), &_maps->draggingLineRevision,
                                   &_maps->boardRevision, &_maps->freeTextRevision, &_maps->mindMapListRevision()})
    _subscriptions.push_back(revision->subscribe([this](qint64) { _repaint(); }));
  _subscriptions.push_back(_maps->mindMapListRevision().subscribe([this](qint64) { _handleMindMapListChanged(); }));
  _subscriptions.push_back(_maps->imageRefreshRevision.subscribe([this](qint64) { _scheduleMindMapImageRefresh(); }));
  _currentState->entry();
}

// Saves a waiting view first, while the controller is still at hand. The subscriptions go next, so
// that changes made during the rest of the teardown don't call back into a viewer that is being
// taken apart.
MindMapViewer::~MindMapViewer() {
  if (_matrixSaveTimer.isActive()) {
    _matrixSaveTimer.stop();
    _flushPendingMatrixSave();
  }
  _subscriptions.clear();
  _drawingOverlay.reset();
  _zoomOverlay->onClose();
  _imageRefreshScheduler.dispose();
  _maps->deactivateImageViewport();
  _activePointers.clear();
  _currentState->leave();
  // Another viewer may already have registered its own canvas; that one is left in place.
  if (_maps->canvasKey == _canvasArea) _maps->canvasKey.clear();
}

// Static work on a `QPointer`: the viewer may be deleted during the wait, so it is tested again
// before the drawings are rebuilt.
QCoro::Task<> MindMapViewer::_startAsync(QPointer<MindMapViewer> self) {
  self->_maps->activateImageViewport(self->devicePixelRatioF());
  co_await _placeViewAsync(self);
  if (self) self->_drawingOverlay->rebuild();
}

// The saved view of the current map, else its content fitted; until then no
// view is saved, so a map's stored view is never overwritten by the view
// another map left behind.
QCoro::Task<> MindMapViewer::_placeViewAsync(QPointer<MindMapViewer> self) {
  // The controller is held on its own, because it is still used after waits in which the viewer
  // may vanish.
  const auto maps = self->_maps;
  co_await maps->initAsync();
  if (!self || !maps->currentMindmap) co_return;
  const QString mindMapId = maps->currentMindmap->id;
  // Noted before the view is restored, so a list change during the waits doesn't start a second
  // placement of the same map.
  self->_shownMindMapId = mindMapId;
  const bool restored = co_await maps->restoreSavedViewStateAsync();
  // Tested after each wait: if the user has switched maps, applying this view would move the wrong
  // one.
  if (!self || !maps->isCurrentMindMap(mindMapId)) co_return;
  if (!restored) {
    const auto bounds = co_await maps->resolveContentBoundsAsync();
    if (!self || !maps->isCurrentMindMap(mindMapId)) co_return;
    if (bounds) maps->focusViewPortOnRect(*bounds);
    // Set after the fitting, because view changes are saved only while this flag is up. It is set
    // even when there are no bounds to fit, so later moves of an empty map are still saved.
    maps->viewPositioned = true;
  }
  self->_repaint();
  self->_scheduleMindMapImageRefresh();
}

void MindMapViewer::_handleMindMapListChanged() {
  if (_toolbar) _toolbar->refresh();
  // The drawings are rebuilt on each change of the list once the view has started, but the view is
  // placed again only if the current map is a different one.
  if (_started) _drawingOverlay->rebuild();
  if (!_started || !_maps->currentMindmap || _shownMindMapId == _maps->currentMindmap->id) return;
  _shownMindMapId = _maps->currentMindmap->id;
  tk::detach(_placeViewAsync(this), QStringLiteral("placing the mind-map view"));
}

void MindMapViewer::_scheduleMindMapImageRefresh() {
  _imageRefreshScheduler.schedule([self = QPointer(this)](bool allowDowngrade) {
    if (self)
      tk::detach(self->_maps->refreshVisibleImagesAsync(allowDowngrade), QStringLiteral("loading mind-map pictures"));
  });
}

void MindMapViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The strip is kept free even when there is no toolbar. A widget shorter than the strip gives
  // the canvas height 0, not a negative one.
  _canvasArea->setGeometry(0, topBarHeight, width(), std::max(0, height() - topBarHeight));
  if (_toolbar) _toolbar->setGeometry(0, 0, width(), topBarHeight);
}

// The pane is made with the workspace and may stay hidden: the view is
// placed once it first has a size.
void MindMapViewer::_handleViewportSizeChanged() {
  const auto previous = _maps->updateViewportSizeAndCapturePreviousWindow(QSizeF(_canvasArea->size()));
  // Runs once, at the first usable size. Later changes skip it and only refit the view.
  if (!_started && _maps->viewportSize) {
    _started = true;
    QTimer::singleShot(0, this, [self = QPointer(this)] {
      if (self) tk::detach(_startAsync(self), QStringLiteral("placing the mind-map view"));
    });
  }
  _scheduleMindMapImageRefresh();
  _drawingOverlay->followView();
  if (!previous) return;
  // Fits the part of the canvas that was visible before the resize. Passing `this` as context
  // drops the call if the viewer is destroyed first.
  QTimer::singleShot(0, this, [this, window = *previous] { _maps->fitCanvasRectInViewport(window); });
}

// When `followView` returns true nothing else happens here: no save, image refresh, repaint or
// zoom report. Otherwise the view is saved only once it has been positioned, so the transform a
// map starts with doesn't replace its stored one.
void MindMapViewer::_handleMindMapTransformChanged() {
  if (_drawingOverlay->followView()) return;
  if (_maps->viewPositioned) _scheduleMatrixSave();
  _scheduleMindMapImageRefresh();
  _repaint();
  _reportZoom();
}

bool MindMapViewer::_isZoomLocked() const { return _zoomOverlay->isLocked(0); }

// Unified zoom is the scale over that of real size.
void MindMapViewer::_reportZoom() {
  const double scale = InfiniteCanvasController::zoomOf(_maps->transformationController.value());
  // Panning leaves the scale alone and so reports nothing. The comparison is with the last
  // reported scale, not the last seen, so many tiny steps still add up to a report.
  if (_lastReportedScale && std::abs(scale - *_lastReportedScale) < zoomReportStep) return;
  _lastReportedScale = scale;
  _zoomOverlay->reportZoom(0, scale, scale);
}

// Answers a zoom attempt while zoom is locked. A badge that is already up is kept visible;
// otherwise the unchanged scale is reported.
void MindMapViewer::_reportLockedMindMapZoomAttempt() {
  if (!_isZoomLocked()) return;
  if (_zoomOverlay->stateOf(0)) {
    _zoomOverlay->keepVisible(0);
    return;
  }
  const double scale = InfiniteCanvasController::zoomOf(_maps->transformationController.value());
  _zoomOverlay->reportZoom(0, scale, scale);
}

void MindMapViewer::_applyMindMapUnifiedZoom(double unifiedZoom) {
  if (_isZoomLocked()) return;
  const QTransform& m = _maps->transformationController.value();
  const double current = InfiniteCanvasController::zoomOf(m);
  // The current scale is the divisor below.
  if (current <= 0) return;
  // The factor takes the current scale to the wanted one: from 2 to 3 it is 1.5. The offsets are
  // kept, so the canvas origin stays where it is on screen.
  const double f = unifiedZoom * DocumentZoomOverlayController::pixelsPerMillimeterAtZoom1 / current;
  _maps->transformationController.set(
      QTransform(m.m11() * f, m.m12() * f, m.m21() * f, m.m22() * f, m.dx(), m.dy()));
}

// The view is saved under the map it showed, even when another map is
// current by the time the save runs.
void MindMapViewer::_scheduleMatrixSave() {
  if (!_maps->currentMindmap) return;
  // Replaces a snapshot that is still waiting, so only the latest view is written.
  _pendingMatrixSave = PendingMatrixSave{_maps->transformationController.value(), _maps->currentMindmap->id};
  _matrixSaveTimer.start();
}

// Saves at once when a pan or zoom ends. It goes through the schedule to take a fresh snapshot,
// then stops the timer so the same view isn't saved a second time.
void MindMapViewer::_saveMatrixAtInteractionEnd() {
  if (!_maps->viewPositioned) return;
  _scheduleMatrixSave();
  _matrixSaveTimer.stop();
  _flushPendingMatrixSave();
}

void MindMapViewer::_flushPendingMatrixSave() {
  if (!_pendingMatrixSave) return;
  // Emptied before the save starts, so another flush finds nothing to do.
  const PendingMatrixSave save = *std::exchange(_pendingMatrixSave, std::nullopt);
  tk::detach(_maps->saveViewMatrixSnapshotAsync(save.matrix, save.mindMapId),
             QStringLiteral("saving the mind-map view"));
}

// Only asks for a paint; Qt merges several requests made before the next one.
void MindMapViewer::_repaint() { _canvasArea->update(); }

bool MindMapViewer::_handleCanvasEvent(QEvent& event) {
  if (event.type() == QEvent::Wheel) {
    // Reported even though the scale can't change, so that turning the wheel on a locked map still
    // gets a response.
    if (_isZoomLocked()) {
      const double scale = InfiniteCanvasController::zoomOf(_maps->transformationController.value());
      _zoomOverlay->reportZoom(0, scale, scale);
    }
    if (_viewer->handleWheel(static_cast<QWheelEvent&>(event))) event.accept();
    // The wheel counts as handled even when the viewer didn't use it; only the event's accepted
    // flag differs.
    return true;
  }
  const auto samples = DrawingPointerEvent::fromEvent(event);
  // Not a pointer event, so it is handed back as unhandled.
  if (samples.empty()) return false;
  // One event can carry several samples, such as the fingers of a touch, and each is routed
  // separately under its assigned id.
  for (const DrawingPointerEvent& raw : samples) _routePointer(_pointerIds.assign(raw));
  event.accept();
  return true;
}

// Every pointer goes to the machine, and to the pan and zoom, which only
// moves while the machine lets it.
void MindMapViewer::_routePointer(const DrawingPointerEvent& event) {
  // The machine already lets a second contact end the first one's tap or
  // drag, so a shortcut tap's touches never act on the map.
  _shortcutTaps.keepsFromTools(event);
  switch (event.phase) {
    case DrawingPointerEvent::Phase::down:
      // Counted before the test, so the second finger already registers as a try at zooming.
      _activePointers.insert(event.pointerId);
      if (_activePointers.size() > 1) _reportLockedMindMapZoomAttempt();
      if (!_drawingOverlay->routeDown(event)) _currentState->pointerDown(event);
      break;
    case DrawingPointerEvent::Phase::move:
      if (_activePointers.size() > 1) _reportLockedMindMapZoomAttempt();
      if (!_drawingOverlay->routeMove(event)) _currentState->pointerMove(_canvasArea, event);
      break;
    case DrawingPointerEvent::Phase::up:
      _activePointers.erase(event.pointerId);
      if (!_drawingOverlay->routeEnd(event)) _currentState->pointerUp(_canvasArea, event);
      break;
    case DrawingPointerEvent::Phase::cancel:
      _activePointers.erase(event.pointerId);
      if (!_drawingOverlay->routeEnd(event)) _currentState->pointerCancel(event);
      break;
  }
  // Comes after the machine, so a press that takes the pan hold has switched panning off before
  // the viewer sees it.
  if (event.kind == PointerKind::mouse || event.kind == PointerKind::touch) _viewer->handlePointer(event);
}

void MindMapViewer::paintMap(QPainter& painter, const QRect& dirty) const {
  // Filled before the view transform is set, because the dirty rectangle is in widget coordinates.
  painter.fillRect(dirty, QColor::fromRgba(HomeDesign::isDark(*this) ? darkBackground : lightBackground));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setTransform(_maps->transformationController.value());
  const auto cards = registeredController<PdfCardController>();
  // The order is the stacking: boards at the bottom, then frames, lines and nodes, with free texts
  // on top. All of it is drawn in canvas coordinates.
  MindMapBackgroundBoardPainter(_maps->backgroundBoards).paint(painter);
  // Frames are left out while no card controller is registered. The node painter gets plain
  // pointers that may be null.
  if (cards) MindMapFrameBackgroundPainter(_maps->nodes(), *cards).paint(painter);
  FixedNodeLinePainter(_maps->nodes(), &_connectorImages).paint(painter);
  DraggingNodeLinePainter(_maps->draggingNode).paint(painter);
  const auto review = registeredController<ReviewController>();
  const auto strokes = registeredController<DrawController>();
  MapNodePainter(*_maps,
                 {.cards = cards.get(), .review = review.get(), .strokes = strokes.get(), .images = &_nodeImages},
                 CanvasNightMode::shouldInvertCanvasContent(*this), HomeDesign::isDark(*this))
      .paint(painter, _maps->viewPortCanvasRect());
  MindMapFreeTextPainter(_maps->freeTexts).paint(painter);
}
