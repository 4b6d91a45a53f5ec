/*
 * Runs the widget that shows one canvas and takes its input. The constructor subscribes to the
 * controllers and starts _initAsync, which loads configuration, layers, strokes and the study set
 * folder. Once loading is done and the widget has a size, _layoutStep applies the first view
 * matrix and has the viewport registered. Input reaches the tools either through event() or
 * through an external dispatcher, not both. The matrix in _transformationController is shared by
 * the viewer, the coordinate conversions and the registered viewport, so the destructor stores it
 * and unregisters before the members go.
 */
#include "pages/study/canvas/infinite_canvas_view.h"

#include "controllers/auto_extract_style_controller.h"
#include "controllers/beautified_handwriting_controller.h"
#include "controllers/card_canvas_tool_state.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/lasso_controller.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/mind_map_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/ruler_controller.h"
#include "controllers/tape_controller.h"
#include "folira/drawpath/segment_geometry_loader.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/canvas/infinite_canvas_paste_helper.h"
#include "pages/study/canvas/infinite_canvas_pointer_dispatcher.h"
#include "pages/study/shortcuts/shortcut_canvas_scope.h"
#include "pages/study/canvas/vorazo_interactive_viewer.h"
#include "pages/study/floating_tool_bar.h"
#include "pages/study/state_machine/command_toolbar_overlay.h"
#include "pages/study/state_machine/lasso_style_panel.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/study_detail_notice.h"
#include "toolkit/async/detach.h"
#include "base/app_paths.h"
#include "utils/beautified_handwriting_paragraph_cache.h"
#include "utils/pdf_ex_image_cache.h"
#include "base/state_error.h"
#include "utils/stroke_bounds.h"
#include "utils/tape_paint_helper.h"

#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// Stands in for the visible area while the view has no size or its matrix cannot be inverted. The
// two corners span 800 by 800 units centred on the canvas origin.
const QRectF kUnlaidVisibleRect(QPointF(-400, -400), QPointF(400, 400));

}  // namespace

// True when the controllers listed here are registered. The constructor also looks up the
// draw-object, ruler, lasso, card and continuous-extract controllers, which this check leaves out,
// so a true answer says nothing about those.
bool InfiniteCanvasView::areRequiredControllersRegistered() {
  auto& container = tk::Container::instance();
  return container.isRegistered<DocumentController>() && container.isRegistered<DocumentLayerController>() &&
         container.isRegistered<DocumentZoomOverlayController>() && container.isRegistered<DrawController>() &&
         container.isRegistered<TapeController>() && container.isRegistered<LaserPointerController>() &&
         container.isRegistered<InfiniteCanvasController>() && container.isRegistered<CommandManager>();
}

InfiniteCanvasView::InfiniteCanvasView(Params params, QWidget* parent) : QWidget(parent), _params(std::move(params)) {
  setObjectName(QStringLiteral("infinite_canvas_view"));
  // Qt delivers touch events only to widgets that ask for them; otherwise a touch arrives as
  // synthesized mouse events, without its separate fingers.
  setAttribute(Qt::WA_AcceptTouchEvents);
  // An opaque widget promises to paint all of its pixels, so Qt skips clearing behind it. With a
  // transparent background that promise would be false and old pixels could stay visible.
  setAttribute(Qt::WA_OpaquePaintEvent, !_params.transparentBackground);
  setMouseTracking(false);
  setFocusPolicy(Qt::ClickFocus);
  _documentController = registeredController<DocumentController>();
  _layerController = registeredController<DocumentLayerController>();
  _zoomOverlayController = registeredController<DocumentZoomOverlayController>();
  _drawController = registeredController<DrawController>();
  _tapeController = registeredController<TapeController>();
  _laserPointerController = registeredController<LaserPointerController>();
  _canvasController = registeredController<InfiniteCanvasController>();
  _commandManager = registeredController<CommandManager>();
  _drawObjectController = registeredController<DrawObjectController>();
  _rulerController = registeredController<RulerController>();
  _lassoController = registeredController<LassoController>();
  _cardController = registeredController<PdfCardController>();
  _continuousExtract = registeredController<ContinuousExtractController>();
  _extractPaletteColors.assign(kExtractPaletteColors.begin(), kExtractPaletteColors.end());
  _glyphParagraphCache = std::make_unique<BeautifiedHandwritingParagraphCache>();
  // Guarded by a QPointer because a load may end after the view is gone; the call then does
  // nothing.
  _imageLoaded = [self = QPointer<InfiniteCanvasView>(this)] {
    if (self) self->_repaint();
  };
  _tileCache = std::make_unique<CanvasTileCache>([self = QPointer<InfiniteCanvasView>(this)] {
    if (self) self->_repaint();
  });

  _viewer = std::make_unique<VorazoInteractiveViewer>(
      _transformationController, InfiniteCanvasController::minZoom, InfiniteCanvasController::maxZoom,
      // Trackpads reach it as wheel events; the pointer kinds here have no
      // trackpad or unknown kind.
      std::set<PointerKind>{PointerKind::touch});
  // The viewer pans only under the text and picture tools, and not at all when the viewport is
  // locked or no tool is known. Both lambdas read _params when called, so a later setParams takes
  // effect without building a new viewer.
  _viewer->panEnabled = [this] {
    const auto tool = _currentCanvasTool();
    return !_params.lockViewport && tool &&
           (*tool == InfiniteCanvasToolType::text || *tool == InfiniteCanvasToolType::picture);
  };
  _viewer->scaleEnabled = [this] { return !_params.lockViewport && !_isZoomLocked(); };
  // Start and end bracket the gesture for the tile cache. The matrix is stored only at the end, so
  // a pinch with fifty updates causes one save instead of fifty.
  _viewer->onInteractionStart = [this](const auto&) { _tileCache->setInteractionActive(true); };
  _viewer->onInteractionUpdate = [this](const auto&) { _repaint(); };
  _viewer->onInteractionEnd = [this](const auto&) {
    _tileCache->setInteractionActive(false);
    if (_params.persistViewportMatrix) _saveViewportMatrix();
  };

  _spinner = new QProgressBar(this);
  _spinner->setObjectName(QStringLiteral("infinite_canvas_loading"));
  // An equal minimum and maximum of 0 makes the bar show a busy animation instead of a percentage.
  static_cast<QProgressBar*>(_spinner)->setRange(0, 0);
  _spinner->setFixedSize(120, 6);

  _straightLineTimer.setSingleShot(true);
  _lockedPictureTimer.setSingleShot(true);
  connect(&_lockedPictureTimer, &QTimer::timeout, this, [this] { _selectLockedPicture(); });
  _predictionIdleTimer.setSingleShot(true);
  _eraserSwitchTimer.setSingleShot(true);
  _extractLongPressTimer.setSingleShot(true);
  connect(&_extractLongPressTimer, &QTimer::timeout, this, [this] { _fireCanvasExtractLongPress(); });
  connect(&_eraserSwitchTimer, &QTimer::timeout, this, [this] { _confirmCanvasPressureEraser(); });
  _interaction.predictionSession.onReset = [this] { _requestLiveStrokeRepaint(); };

  // 16 ms gives about 62 ticks a second, close to a 60 Hz display.
  _laserFadeTimer.setInterval(16);
  connect(&_laserFadeTimer, &QTimer::timeout, this, [this] { _tickLaserFade(); });

  if (_layerController) _layerController->registerActiveCanvasScope(_params.filePathName);
  _attachExternalPointerDispatcher();
  // The conditions are the ones under which event() hands samples to the tools: a view that is
  // read-only, not interactive or driven by a dispatcher gets no shortcut scope.
  if (!_params.isReadOnly && !_params.pointerDispatcher && _params.isInteractive) new ShortcutCanvasScope(this);
  _lastReportedScale = InfiniteCanvasController::zoomOf(viewMatrix());
  // The callbacks kept in _watchers capture this without a guard, so they must not outlive the
  // view. The destructor clears the list before it starts saving and hiding things.
  _watchers.push_back(_transformationController.subscribe([this](const QTransform&) { _handleViewportMatrixChanged(); }));
  if (_commandManager) {
    _watchers.push_back(_commandManager->undoRedoRevision.subscribe([this](qint64) {
      _handleUndoRedo();
      _repaint();
    }));
    // The view itself is the key, and the destructor unregisters with the same one. If the view is
    // already gone the saver answers true, since it has nothing left to store.
    _commandManager->registerSelectionSaver(this, [self = QPointer<InfiniteCanvasView>(this)]() -> QCoro::Task<bool> {
      if (!self) co_return true;
      co_return co_await self->_saveDirtySelection();
    });
  }
  if (_drawController) {
    _watchers.push_back(_drawController->drawPathChageInfo.connect(
        [this](const DrawPathChageInfo& change) { _handleStrokeEdit(change); }));
    // Such a request names no strokes, so no changed areas can be worked out as in
    // _handleStrokeEdit. The edit count goes up and the view is repainted, but only for its own
    // scope.
    _watchers.push_back(_drawController->repaintRequested.connect([this](const QString& scope) {
      if (scope == _params.filePathName) {
        ++_strokeEdits;
        _repaint();
      }
    }));
  }
  _watchers.push_back(SegmentGeometryLoader::instance().geometryArrived.connect(
      [this](const std::vector<DrawPathInfo>& ready) { _handleSegmentGeometryArrived(ready); }));
  if (_tapeController)
    _watchers.push_back(_tapeController->tapeStateRevision.subscribe([this](qint64) { _repaint(); }));
  if (const auto glyphs = registeredController<BeautifiedHandwritingController>())
    _watchers.push_back(glyphs->glyphStateRevision.subscribe([this](qint64) { _repaint(); }));
  if (_layerController)
    _watchers.push_back(_layerController->layerRevision.subscribe([this](qint64) { _repaint(); }));
  if (_drawObjectController)
    _watchers.push_back(_drawObjectController->drawObjectRevision.subscribe([this](qint64) { _repaint(); }));
  if (_cardController)
    _watchers.push_back(_cardController->selectionRevision.subscribe([this](qint64) { _repaint(); }));
  _watchContinuousExtraction();
  if (_canvasController) {
    _watchers.push_back(_canvasController->configRevision.subscribe([this](qint64) { _repaint(); }));
    _watchers.push_back(_canvasController->searchHighlight.subscribe([this](const auto&) { _repaint(); }));
  }
  _bindCanvasToolWorker();
  // Loading runs on after the constructor returns. Until it ends _isLoading stays set, which holds
  // back the first matrix in _layoutStep.
  tk::detach(_initAsync(), QStringLiteral("opening a canvas"));
}

InfiniteCanvasView::~InfiniteCanvasView() {
  // Set first, because the hiding and cancelling below may ask for a repaint, and _repaint returns
  // at once when this is set.
  _isDisposed = true;
  if (_layerController) _layerController->unregisterActiveCanvasScope(_params.filePathName);
  _detachExternalPointerDispatcher();
  _watchers.clear();
  if (_commandManager) {
    _commandManager->unregisterSelectionSaver(this);
    // What the selection's drags changed is kept.
    tk::detach(_saveDirtySelection(), QStringLiteral("storing a canvas selection"));
  }
  _hideSelectionToolbar();
  _hideStylePanel();
  _hideTextEditingOverlay(false);
  _hidePasteToolbar();
  _cancelCanvasExtractLongPress();
  _hideExtractToolbar();
  _canvasToolWorker = {};
  _laserFadeTimer.stop();
  // The callback holds this without a guard, so it is dropped before the members start to go.
  _interaction.predictionSession.onReset = nullptr;
  PdfExImageCache::instance().clearVisiblePaths(this);
  if (_canvasController && _viewportRegistered) {
    // The save reads the matrix before the registration goes. A view left
    // as it was opened or last stored writes nothing: on exit the views go
    // after the database has closed.
    if (_params.persistViewportMatrix && viewMatrix() != _persistedViewportMatrix)
      tk::detach(_canvasController->saveViewportMatrixAsync(_params.filePathName, _params.viewportId),
                 QStringLiteral("saving a canvas view"));
    _canvasController->unregisterViewport(_params.filePathName, _params.viewportId, this);
  }
  _tileCache->dispose();
}

void InfiniteCanvasView::setParams(Params params) {
  // _params is replaced before anything else, so the helpers called below already see the new
  // values. The old ones are kept for comparing and for letting go of the old scope and
  // dispatcher.
  const Params old = std::exchange(_params, std::move(params));
  if (old.filePathName != _params.filePathName && _layerController) {
    _layerController->unregisterActiveCanvasScope(old.filePathName);
    _layerController->registerActiveCanvasScope(_params.filePathName);
  }
  if (old.pointerDispatcher != _params.pointerDispatcher) {
    if (old.pointerDispatcher) old.pointerDispatcher->_detach(this);
    _attachExternalPointerDispatcher();
  if (!_params.isReadOnly && !_params.pointerDispatcher && _params.isInteractive) new ShortcutCanvasScope(this);
  }
  // Needed only after the first matrix has been applied. Before that, _layoutStep takes origin and
  // scale from _params itself, so a change made while loading is picked up there.
  if (_initialViewportApplied && !_isLoading && _params.lockViewport &&
      (old.lockedViewportOrigin != _params.lockedViewportOrigin ||
       old.lockedViewportScale != _params.lockedViewportScale))
    _transformationController.set(InfiniteCanvasController::createCardCanvasInitialMatrix(
        _params.lockedViewportOrigin, _params.lockedViewportScale));
  // Only the step into read-only or out of interactive cancels a gesture. From then on event()
  // passes no samples to the tools, so a stroke under way there would never get its release.
  if ((!old.isReadOnly && _params.isReadOnly) || (old.isInteractive && !_params.isInteractive)) {
    _cancelActiveCanvasPointerForViewportGesture(false);
    _repaint();
  }
}

// Start-up.

QString InfiniteCanvasView::_studySetId() const {
  // An id given in the params wins even if it is empty. Otherwise it is the current study set's
  // id, or an empty string without a document controller.
  if (_params.studySetId) return *_params.studySetId;
  return _documentController ? _documentController->currentStudySet().id : QString();
}

// A step that fails shows the error with a retry instead of a spinner that
// never ends.
QCoro::Task<void> InfiniteCanvasView::_initAsync() {
  // The view may be deleted while this coroutine is suspended, so self is tested after each wait
  // before a member is touched again.
  QPointer<InfiniteCanvasView> self(this);
  // The texture warm-up runs beside the opening and does not delay it. The guard is passed as a
  // parameter, not captured: parameters are copied into the coroutine's frame, while the lambda
  // object and its captures end with this statement.
  tk::detach([](QPointer<InfiniteCanvasView> view) -> QCoro::Task<void> {
    co_await TapePaintHelper::warmUpTexturesAsync();
    if (view) view->_repaint();
  }(self), QStringLiteral("warming up the tape textures"));
  // A copy, because setParams may replace _params during a wait. All loading steps and the error
  // log then speak of the same scope.
  const QString scope = _params.filePathName;
  try {
    // A scope starting with this prefix has one more step, which must finish before the
    // configuration is loaded. A missing mind-map controller throws, so it ends in the same error
    // display as a failed load.
    if (scope.startsWith(QStringLiteral("mindmap::"))) {
      const auto mindMaps = registeredController<MindMapController>();
      if (!mindMaps) throw StateError(QStringLiteral("思维导图不可用: ") + scope);
      co_await mindMaps->ensureParentCapabilityAsync(scope, _studySetId());
      if (!self) co_return;
    }
    // Without the canvas controller the opening fails, whereas a missing layer or draw controller
    // merely skips its step.
    if (!_canvasController) throw StateError(QStringLiteral("画布暂不可用"));
    co_await _canvasController->ensureConfigAsync(scope);
    if (!self) co_return;
    if (_layerController) co_await _layerController->ensureLayersLoadedAsync(scope);
    if (!self) co_return;
    if (_drawController) co_await _drawController->getDocumentDrawPathAsync(scope);
    if (!self) co_return;
    // Looked up once: a folder given in the params saves the asynchronous lookup, and one already
    // found is kept when the opening is run again.
    if (!_studySetFolder) {
      const QString folder = _params.studySetDir ? *_params.studySetDir
                                                 : co_await AppPaths::studySetDirectoryAsync(_studySetId());
      if (!self) co_return;
      _studySetFolder = folder;
    }
  } catch (const std::exception& error) {
    // Logging comes before the test of self because it uses only the local scope and the error, so
    // a failure is recorded even if the view is gone.
    qWarning().noquote() << QStringLiteral("[InfiniteCanvasView] opening %1 failed: %2")
                                .arg(scope, QString::fromUtf8(error.what()));
    if (!self) co_return;
    _loadFailed = true;
    _spinner->hide();
    // Built at the first failure and then reused; later failures only centre it and show it again.
    if (!_errorState) {
      _errorState = new QWidget(this);
      _errorState->setObjectName(QStringLiteral("infinite_canvas_error"));
      auto* column = new QVBoxLayout(_errorState);
      column->addWidget(new QLabel(loadFailedMessage, _errorState), 0, Qt::AlignCenter);
      auto* retry = new QPushButton(QStringLiteral("重试"), _errorState);
      retry->setObjectName(QStringLiteral("infinite_canvas_retry"));
      connect(retry, &QPushButton::clicked, this, [this] { _retryInit(); });
      column->addWidget(retry, 0, Qt::AlignCenter);
    }
    _errorState->adjustSize();
    _errorState->move((width() - _errorState->width()) / 2, (height() - _errorState->height()) / 2);
    _errorState->show();
    update();
    co_return;
  }
  // Must be read before _layoutStep below, which builds the first matrix from it. It is not read
  // when the viewport isn't persisted.
  if (_params.persistViewportMatrix && _documentController) _storedViewportMatrix = _documentController->getMatrix(scope);
  _isLoading = false;
  _spinner->hide();
  // Loading and sizing can finish in either order. resizeEvent makes the same call, so whichever
  // comes last applies the first matrix.
  _layoutStep();
  update();
}

// Runs the whole opening from its first step, with the spinner in place of the error.
void InfiniteCanvasView::_retryInit() {
  _loadFailed = false;
  if (_errorState) _errorState->hide();
  _spinner->show();
  tk::detach(_initAsync(), QStringLiteral("opening a canvas again"));
}

void InfiniteCanvasView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Placed by hand, as no layout manages these children. In a view 800 wide and 606 high, the 120
  // by 6 spinner goes to x = (800 - 120) / 2 = 340 and y = (606 - 6) / 2 = 300.
  _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
  if (_errorState)
    _errorState->move((width() - _errorState->width()) / 2, (height() - _errorState->height()) / 2);
  _layoutStep();
}

void InfiniteCanvasView::_layoutStep() {
  const QSizeF size(width(), height());
  if (size != _viewportSize) _viewportSize = size;
  // The first matrix is applied once, and only with loading done and a real size. Later resizes
  // update _viewportSize but leave the matrix alone, so the user's position and zoom stay.
  if (_initialViewportApplied || _isLoading || _viewportSize.width() <= 0 || _viewportSize.height() <= 0) return;
  // A locked viewport takes its matrix from the params alone; a stored matrix counts only for an
  // unlocked one.
  _applyInitialViewportMatrix(_params.lockViewport
                                  ? InfiniteCanvasController::createCardCanvasInitialMatrix(
                                        _params.lockedViewportOrigin, _params.lockedViewportScale)
                                  : InfiniteCanvasController::buildInitialMatrix(_viewportSize, _storedViewportMatrix));
  _initialViewportApplied = true;
  // The registry never holds a viewport without a size.
  QTimer::singleShot(0, this, [this] { _registerViewport(); });
}

// Both baselines are set before the controller gets the matrix. When opening at zoom 1.5, the
// change handler compares 1.5 with 1.5 and reports no zoom, and the destructor finds nothing to
// save unless the view has moved since.
void InfiniteCanvasView::_applyInitialViewportMatrix(const QTransform& matrix) {
  _persistedViewportMatrix = matrix;
  _lastReportedScale = InfiniteCanvasController::zoomOf(matrix);
  _transformationController.set(matrix);
  _repaint();
}

void InfiniteCanvasView::_registerViewport() {
  // Reached through a zero-delay timer with the view as its context, so Qt drops the call if the
  // view is deleted first.
  if (_isDisposed || !_canvasController) return;
  QPointer<InfiniteCanvasView> self(this);
  // The entry points at this view's own transformation controller, so it must be unregistered
  // before the view goes; the destructor does that when _viewportRegistered is set. The two
  // callbacks are guarded and answer an empty size or do nothing.
  _canvasController->registerViewport({.transformationController = &_transformationController,
                                       .viewportSize = [self] { return self ? self->_viewportSize : QSizeF(); },
                                       .onRepaint = [self] {
                                         if (self) self->_repaint();
                                       },
                                       .owner = this},
                                      _params.filePathName, _params.viewportId);
  _viewportRegistered = true;
}

void InfiniteCanvasView::_repaint() {
  if (_isDisposed) return;
  // The flag says that the stable layer no longer matches the content; update() alone would not.
  // update() only schedules, so several calls before the next paint cost one paint.
  _stableLayerDirty = true;
  update();
}

void InfiniteCanvasView::_saveViewportMatrix() {
  if (!_canvasController || !_viewportRegistered) return;
  // Remembered at the moment of saving, so the destructor does not store the same matrix a second
  // time.
  _persistedViewportMatrix = viewMatrix();
  tk::detach(_canvasController->saveViewportMatrixAsync(_params.filePathName, _params.viewportId),
             QStringLiteral("saving a canvas view"));
}

void InfiniteCanvasView::_handleViewportMatrixChanged() {
  // A change while a pointer is down belongs to a gesture, so the tile cache is told even if the
  // viewer did not start it.
  if (!_downPointers.empty()) _tileCache->setInteractionActive(true);
  _repaint();
  if (_params.lockViewport) return;
  const double zoom = InfiniteCanvasController::zoomOf(viewMatrix());
  // The last reported value moves only when a report is due, so small steps add up. From 1.0,
  // zooms of 1.0004 and 1.0008 are passed over and 1.0012 is reported.
  if (std::abs(zoom - _lastReportedScale) < 0.001) return;
  _lastReportedScale = zoom;
  if (_zoomOverlayController)
    _zoomOverlayController->reportZoom(_params.viewportId, zoom, _effectiveCanvasDisplayScale());
}

// Only the tiles under the changed strokes are laid again; markers are
// never in tiles.
void InfiniteCanvasView::_handleStrokeEdit(const DrawPathChageInfo& change) {
  if (change.filePathName != _params.filePathName) return;
  std::vector<QRectF> rects;
  // Old and new strokes both count: a moved stroke must vanish from the tiles where it lay and
  // appear in those where it lies now.
  for (const DrawPathList* list : {&change.oldPaths, &change.newPaths}) {
    for (const auto& stroke : *list) {
      if (stroke->positionType != EPositionType::canvas || stroke->brushType == EBrushType::marker) continue;
      // Stroke bounds are in canvas coordinates; the offset shifts them into scene coordinates,
      // which the tile cache is given.
      rects.push_back(strokeBounds(*stroke).translated(InfiniteCanvasController::sceneOffset,
                                                       InfiniteCanvasController::sceneOffset));
    }
  }
  ++_strokeEdits;
  // Strokes that are purely added and lie above the others can be painted onto the existing tiles.
  // Any other change has its areas laid again. With no areas, as after a change to markers only,
  // the tiles are left alone and the view is just repainted.
  if (!rects.empty() && change.changeType == EDrawPathChageType::add && change.oldPaths.empty() &&
      _addedStrokesLayLast(change.newPaths)) {
    _AddedStrokeLays lays = _addedStrokesLays(change.newPaths);
    _tileCache->advanceRevisionByAdding(_params.filePathName, _tileRevision(), rects, std::move(lays.painter),
                                        std::move(lays.detached), std::move(lays.standIn));
  } else if (!rects.empty()) {
    _tileCache->advanceRevision(_params.filePathName, _tileRevision(), rects);
  }
  _repaint();
}

void InfiniteCanvasView::_attachExternalPointerDispatcher() {
  // The slots guard the view with a QPointer, so a host calling after the view is gone gets false
  // or no effect.
  if (!_params.pointerDispatcher) return;
  QPointer<InfiniteCanvasView> self(this);
  _params.pointerDispatcher->_attach(
      this, {.onPointerDown = [self](const DrawingPointerEvent& event) {
               // The tool is looked up for each press, so a tool changed between two strokes
               // applies to the next one.
               if (self) self->_handlePointerDown(event, self->_currentCanvasTool());
             },
             .onPointerMove = [self](const DrawingPointerEvent& event) {
               if (self) self->_handlePointerMove(event);
             },
             .onPointerUp = [self](const DrawingPointerEvent& event) -> QCoro::Task<void> {
               if (self) co_await self->_handlePointerUp(event);
             },
             .onPointerCancel = [self](const DrawingPointerEvent& event) {
               if (self) self->_handlePointerCancel(event);
             },
             .onHitTestAutoExtract = [self](QPointF global) { return self && self->_hitTestAutoExtractAt(global); },
             .onHitTestSelectionTransform = [self](QPointF global, std::optional<InfiniteCanvasToolType> tool) {
               return std::optional<bool>(self && self->_getSelectionTransformHit(global, tool).has_value());
             },
             .onHasCanvasSelection = [self] { return self && self->_interaction.hasSelectedElements(); },
             .onHideCanvasTransientOverlays = [self] {
               if (!self) return;
               self->_hideSelectionToolbar();
               self->_hidePasteToolbar();
               self->_hideExtractToolbar();
             },
             .onClearCanvasSelection = [self] {
               if (self) self->_clearSelection();
             }});
}

void InfiniteCanvasView::_detachExternalPointerDispatcher() {
  if (_params.pointerDispatcher) _params.pointerDispatcher->_detach(this);
}

// Has three outcomes: nullopt when writing is refused, an empty string when there is no layer
// controller, otherwise the id to write to. A fixed layer that is locked or hidden is refused with
// a hint; one that is both shows only the locked hint. A fixed id that finds no layer falls back
// to the controller's own choice.
std::optional<QString> InfiniteCanvasView::_requireWritableLayerId() {
  if (!_layerController) return QString();
  if (_params.fixedLayerId) {
    if (const auto layer = _layerController->getLayerById(_params.filePathName, *_params.fixedLayerId)) {
      if (layer->isLocked) {
        _layerController->showInteractionHint(lockedLayerHint);
        return std::nullopt;
      }
      if (!layer->isVisible) {
        _layerController->showInteractionHint(hiddenLayerHint);
        return std::nullopt;
      }
      return *_params.fixedLayerId;
    }
  }
  return _layerController->requireWritableLayerId(_params.filePathName);
}

void InfiniteCanvasView::_showNotice(const QString& message) {
  if (QWidget* host = window()) StudyDetailNotice::show(*host, message);
}

bool InfiniteCanvasView::_isZoomLocked() const {
  return _zoomOverlayController && _zoomOverlayController->isLocked(_params.viewportId);
}

// The view's own tool settings win, but only while they hold a tool; otherwise the shared canvas
// controller decides.
std::optional<InfiniteCanvasToolType> InfiniteCanvasView::_currentCanvasTool() const {
  if (_params.toolSettings && _params.toolSettings->currentTool.value()) return _params.toolSettings->currentTool.value();
  if (!_canvasController) return std::nullopt;
  return _canvasController->currentTool.value();
}

void InfiniteCanvasView::_setCurrentCanvasTool(InfiniteCanvasToolType tool) {
  // The same test as in _currentCanvasTool, so a tool is written to the place it is read from.
  if (_params.toolSettings && _params.toolSettings->currentTool.value()) {
    _params.toolSettings->setCanvasTool(tool);
  } else if (_canvasController) {
    _canvasController->setCurrentTool(tool);
  }
}

// Without toolSettings the draw controller must exist, as it is used here unchecked. The same
// holds for the eraser getters below, and for the tape controller in _tapeSettings.
const PathSetting& InfiniteCanvasView::_pathSettingOf(DrawToolType tool) const {
  if (_params.toolSettings) return _params.toolSettings->getPathSettingByTool(tool);
  return _drawController->getPathSettingByTool(tool);
}

const EraserSetting& InfiniteCanvasView::_eraserSetting() const {
  return _params.toolSettings ? _params.toolSettings->eraserSetting : _drawController->eraserSetting;
}

bool InfiniteCanvasView::_autoSwitchToEraser() const {
  return _params.toolSettings ? _params.toolSettings->autoSwitchToEraser.value() : _drawController->autoSwitchToEraser.value();
}

const TapeSettings& InfiniteCanvasView::_tapeSettings() const {
  return _params.toolSettings ? _params.toolSettings->tape : _tapeController->settings();
}

// Conversions.

std::optional<QPointF> InfiniteCanvasView::_globalToCanvas(QPointF global) const {
  // The way goes from global to widget, through the inverse view matrix to the scene, then to the
  // canvas. There is no answer for a view without a size or a matrix without an inverse, for
  // example at scale 0.
  if (width() <= 0 || height() <= 0) return std::nullopt;
  bool invertible = false;
  const QTransform inverse = viewMatrix().inverted(&invertible);
  if (!invertible) return std::nullopt;
  return InfiniteCanvasController::sceneToCanvas(inverse.map(QPointF(mapFromGlobal(global))));
}

std::optional<QPointF> InfiniteCanvasView::_canvasToGlobal(QPointF canvas) const {
  if (width() <= 0 || height() <= 0) return std::nullopt;
  const QPointF local = viewMatrix().map(InfiniteCanvasController::canvasToScene(canvas));
  return mapToGlobal(local);
}

// Measures how far one canvas unit reaches on screen along x and y and takes the larger. If (0,0),
// (1,0) and (0,1) land at (100,100), (102,100) and (100,102), both lengths are 2, and an
// outerScale of 1.5 gives 3. When nothing usable can be measured, the matrix's own zoom is
// returned without outerScale.
double InfiniteCanvasView::_effectiveCanvasDisplayScale() const {
  const auto origin = _canvasToGlobal({0, 0});
  const auto x = _canvasToGlobal({1, 0});
  const auto y = _canvasToGlobal({0, 1});
  if (origin && x && y) {
    const double scale = std::max(QLineF(*origin, *x).length(), QLineF(*origin, *y).length());
    if (std::isfinite(scale) && scale > 0) return scale * _params.outerScale;
  }
  return InfiniteCanvasController::zoomOf(viewMatrix());
}

QRectF InfiniteCanvasView::_resolveVisibleCanvasRect() const {
  if (_viewportSize.width() <= 0 || _viewportSize.height() <= 0) return kUnlaidVisibleRect;
  bool invertible = false;
  const QTransform inverse = viewMatrix().inverted(&invertible);
  if (!invertible) return kUnlaidVisibleRect;
  const QPointF a = InfiniteCanvasController::sceneToCanvas(inverse.map(QPointF(0, 0)));
  const QPointF b = InfiniteCanvasController::sceneToCanvas(
      inverse.map(QPointF(_viewportSize.width(), _viewportSize.height())));
  // Normalizing puts the corners in order should the mapping have swapped them. The margin is
  // added on all four sides, so the width and the height each grow by twice visibleMargin.
  return QRectF(a, b).normalized().adjusted(-visibleMargin, -visibleMargin, visibleMargin, visibleMargin);
}

// Events.

bool InfiniteCanvasView::event(QEvent* event) {
  // What was laid under the old palette, style or screen no longer fits, so the stable layer is
  // marked to be laid again.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
      event->type() == QEvent::ScreenChangeInternal)
    _stableLayerDirty = true;
  // The paste offer answers a tap on this view: once another tab's document
  // takes the view's place, it would stand over that one.
  if (event->type() == QEvent::Hide) _hidePasteToolbar();
  try {
    const auto samples = DrawingPointerEvent::fromEvent(*event);
    // An event without pointer samples falls through to QWidget::event below. One touch event may
    // carry several samples, one for each finger.
    if (!samples.empty()) {
      for (const DrawingPointerEvent& raw : samples) {
        const DrawingPointerEvent sample = _pointerIds.assign(raw);
        // With a dispatcher the host already feeds these same handlers, and passing samples on
        // here would handle them twice. The viewer further down has its own condition, so a
        // read-only view can still be panned and zoomed.
        if (!_params.isReadOnly && !_params.pointerDispatcher && _params.isInteractive) {
          // A second finger turns into the canvas's own viewport gesture,
          // so a tap's touches never reach its tools.
          _shortcutTaps.keepsFromTools(sample);
          switch (sample.phase) {
            case DrawingPointerEvent::Phase::down:
              _handlePointerDown(sample, _currentCanvasTool());
              _handleLockedZoomPointerEvent();
              _handleLockedZoomPan();
              break;
            case DrawingPointerEvent::Phase::move:
              // The stored position is renewed before the zoom, pan and tool steps, so whatever
              // they read from _pointerPositions is current.
              for (auto& [id, position] : _pointerPositions)
                if (id == sample.pointerId) position = sample.globalPosition;
              _handleLockedZoomPointerEvent();
              _handleLockedZoomPan();
              _handlePointerMove(sample);
              break;
            case DrawingPointerEvent::Phase::up:
              // event() cannot wait for the release to be stored, so it runs detached. A failure
              // in it stays with that task and does not reach the catch below.
              tk::detach(_handlePointerUp(sample), QStringLiteral("ending a canvas gesture"));
              break;
            case DrawingPointerEvent::Phase::cancel:
              _handlePointerCancel(sample);
              break;
          }
        }
        if (!_params.pointerDispatcher && !_params.lockViewport) _viewer->handlePointer(sample);
      }
      // Qt sends the rest of a touch sequence only to a widget that accepted its beginning.
      // Returning here also keeps the base class from handling the event again.
      event->accept();
      return true;
    }
  } catch (const std::exception& error) {
    // Qt does not support exceptions passing through its event loop, so the error is logged here
    // and the event goes on to the base class.
    qWarning().noquote() << QStringLiteral("[InfiniteCanvasView] pointer handling failed: ") +
                                QString::fromUtf8(error.what());
  }
  return QWidget::event(event);
}

void InfiniteCanvasView::wheelEvent(QWheelEvent* event) {
  // The base class ignores the wheel event, so Qt offers it to the parent, which can scroll
  // instead.
  if (_params.pointerDispatcher || _params.lockViewport || !isReady()) return QWidget::wheelEvent(event);
  if (_viewer->handleWheel(*event)) event->accept();
}
