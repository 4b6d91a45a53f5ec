/*
 * Lays a canvas view over the map area and shares the pointers between the two. Each pointer is
 * assigned once, when it goes down: routeDown asks the routing rules, records the pointer as the
 * canvas's and dispatches it, and routeMove and routeEnd then go by that record alone. While a
 * canvas pointer holds the view, the map's matrix is pinned and panning is off; followView puts a
 * changed matrix back, and otherwise copies the map's view to the canvas. When the last canvas
 * pointer ends, the pan setting found at the start returns.
 */
#include "pages/mind/mind_map_drawing_overlay.h"

#include "controllers/draw_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "models/mind_map_canvas_scope.h"
#include "base/registered_controller.h"
#include "pages/mind/mind_map_canvas_pointer_routing.h"
#include "pages/study/canvas/infinite_canvas_pointer_dispatcher.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "toolkit/async/detach.h"
#include "utils/drawing_input_policy.h"

MindMapDrawingOverlay::MindMapDrawingOverlay(QWidget& area, MindMapControllerImpl& maps,
                                             InfiniteCanvasPointerDispatcher& dispatcher)
    : _area(area), _maps(maps), _dispatcher(dispatcher) {}

MindMapDrawingOverlay::~MindMapDrawingOverlay() {
  // The pin goes before panning is restored, so nothing holds the view any more; a saved pan value
  // exists only if a gesture is still under way.
  _canvasPointers.clear();
  _pinnedMatrix.reset();
  if (_savedPanEnabled) _maps.isPanEnabled.set(*_savedPanEnabled);
  delete _canvas.data();
}

void MindMapDrawingOverlay::rebuild() {
  const std::optional<QString> mapId =
      _maps.currentMindmap ? std::optional(_maps.currentMindmap->id) : std::nullopt;
  // The same map keeps its canvas. Without a canvas the build is tried again on each call, so one
  // that failed for want of controllers can succeed later.
  if (_canvas && mapId == _mindMapId) return;
  delete _canvas.data();
  _mindMapId.clear();
  if (!mapId || !InfiniteCanvasView::areRequiredControllersRegistered()) return;
  _mindMapId = *mapId;
  const MindMapCanvasScope scope{_maps.studySet.id, *mapId};
  // The canvas lies over the whole map area: its locked view is the map's
  // own, so strokes are stored in map millimetres.
  _canvas = new InfiniteCanvasView({.filePathName = scope.filePathName(),
                                    .viewportId = -1,
                                    .studySetId = _maps.studySet.id,
                                    .studySetDir = _maps.studySetFolder.isEmpty()
                                                       ? std::nullopt
                                                       : std::optional(_maps.studySetFolder),
                                    .fixedLayerId = scope.layerId(),
                                    .persistViewportMatrix = false,
                                    .enableCanvasExtract = false,
                                    .lockViewport = true,
                                    .transparentBackground = true,
                                    .backgroundStyleOverride = InfiniteCanvasBackgroundStyle::pureWhite,
                                    .pointerDispatcher = &_dispatcher},
                                   &_area);
  _canvas->setObjectName(QStringLiteral("mind_map_drawing_overlay"));
  // Its pointers come through the viewer alone.
  _canvas->setAttribute(Qt::WA_TransparentForMouseEvents);
  _canvas->setGeometry(_area.rect());
  // Gives the new canvas the map's current origin and scale before it is first shown.
  _syncView();
  _canvas->show();
}

void MindMapDrawingOverlay::_syncView() {
  if (!_canvas) return;
  if (_canvas->geometry() != _area.rect()) _canvas->setGeometry(_area.rect());
  InfiniteCanvasView::Params params = _canvas->params();
  const QTransform& view = _maps.transformationController.value();
  // The matrix's translation is where the map's origin lands in the area: with an offset of (40,
  // 20) and scale 2, map point (10, 10) shows at (60, 40).
  params.lockedViewportOrigin = QPointF(view.dx(), view.dy());
  params.lockedViewportScale = InfiniteCanvasController::zoomOf(view);
  _canvas->setParams(std::move(params));
}

// Returns true when a pinned view was put back, false when the canvas was brought in line with the
// map's view instead.
bool MindMapDrawingOverlay::followView() {
  if (_pinnedMatrix && !_restoringPinnedMatrix && _maps.transformationController.value() != *_pinnedMatrix) {
    // Should setting the matrix lead back into this method, the flag sends the inner call on to
    // _syncView rather than restoring again.
    _restoringPinnedMatrix = true;
    _maps.transformationController.set(QTransform(*_pinnedMatrix));
    _restoringPinnedMatrix = false;
    return true;
  }
  _syncView();
  return false;
}

// Undoes the map's view: with an offset of (40, 20) and scale 2, area point (60, 40) gives (10,
// 10). An empty area or a matrix without an inverse gives no point.
std::optional<QPointF> MindMapDrawingOverlay::_mapPoint(QPointF global) const {
  if (_area.width() <= 0 || _area.height() <= 0) return std::nullopt;
  bool invertible = false;
  const QTransform inverse = _maps.transformationController.value().inverted(&invertible);
  if (!invertible) return std::nullopt;
  return inverse.map(QPointF(_area.mapFromGlobal(global)));
}

bool MindMapDrawingOverlay::_shouldRoutePointerToCanvas(const DrawingPointerEvent& event) const {
  const auto tools = registeredController<InfiniteCanvasController>();
  const auto strokes = registeredController<DrawController>();
  if (!_canvas || !tools || !strokes) return false;
  const InfiniteCanvasToolType tool = tools->currentTool.value();
  const std::optional<QPointF> point = _mapPoint(event.globalPosition);
  // Without a map point neither a card nor any other element counts as hit.
  const bool overCard = point && (_maps.checkIsOverBranchButton(*point) || _maps.checkIsOverNode(*point));
  const bool overElement =
      overCard || (point && (_maps.checkIsOverFreeText(*point) || _maps.checkIsOverBackgroundBoard(*point)));
  // The pointer being judged is not yet in _canvasPointers, so canvasBusy speaks only of those
  // that went down earlier.
  const MindMapCanvasPointerRouting routing{
      .tool = tool,
      .drawMode = strokes->drawMode.value(),
      .kind = event.kind,
      .canvasBusy = !_canvasPointers.empty(),
      .onCanvasExtract = _dispatcher.hitTestAutoExtract(event.globalPosition),
      .onCanvasSelectionTransform = _dispatcher.hitTestSelectionTransform(event.globalPosition, tool),
      .canvasHasSelection = _dispatcher.hasCanvasSelection(),
      .overMindMapCard = overCard,
      .overMindMapElement = overElement,
      .mindMapHasSelection = _maps.selectedNode || _maps.selectedFreeText || _maps.selectedBackgroundBoard};
  return routing.routesToCanvas();
}

bool MindMapDrawingOverlay::routeDown(const DrawingPointerEvent& event) {
  if (!_shouldRoutePointerToCanvas(event)) return false;
  // Tracked before it is dispatched, so the view is already held when the canvas starts to act on
  // the pointer.
  _trackCanvasPointerDown(event);
  _dispatcher.dispatchPointerDown(event);
  return true;
}

bool MindMapDrawingOverlay::routeMove(const DrawingPointerEvent& event) {
  // Goes by the record made at pointer down, so changing the tool or moving over a card midway
  // does not hand the pointer to the map.
  if (!isCanvasPointer(event.pointerId)) return false;
  _dispatcher.dispatchPointerMove(event);
  return true;
}

bool MindMapDrawingOverlay::routeEnd(const DrawingPointerEvent& event) {
  if (!isCanvasPointer(event.pointerId)) return false;
  if (event.phase == DrawingPointerEvent::Phase::cancel) {
    _dispatcher.dispatchPointerCancel(event);
  } else {
    // The work that follows pointer up runs detached; tracking ends below without waiting for it.
    tk::detach(_dispatcher.dispatchPointerUp(event), QStringLiteral("ending a stroke on the mind map"));
  }
  _trackCanvasPointerEnd(event.pointerId);
  return true;
}

// A finger that the canvas takes as a tap leaves the map free to pan; any
// other first canvas pointer holds the view until the last one ends, and a
// second one frees it for pinch and pan.
void MindMapDrawingOverlay::_trackCanvasPointerDown(const DrawingPointerEvent& event) {
  using Tool = InfiniteCanvasToolType;
  const auto tools = registeredController<InfiniteCanvasController>();
  const auto strokes = registeredController<DrawController>();
  // The fallback tool matches no tap-like case, so the view would be held.
  const Tool tool = tools ? tools->currentTool.value() : Tool::autoExtract;
  const DrawMode mode = strokes ? strokes->drawMode.value() : DrawMode::stylus;
  const bool touch = event.kind == PointerKind::touch;
  const bool tapLike =
      ((tool == Tool::text || tool == Tool::picture) &&
       DrawingInputPolicy::shouldTrackCanvasTapToolPointer(mode, event.kind)) ||
      ((isCanvasPenTool(tool) || tool == Tool::eraser || tool == Tool::lasso) && mode == DrawMode::stylus) ||
      (tool == Tool::tape && DrawingInputPolicy::shouldTrackTapeTapPointer(mode, event.kind));
  // A finger on the selection's transform area holds the view even with a tap-like tool, so that
  // the map does not pan under it.
  const bool keepsViewFree =
      touch && tapLike && !_dispatcher.hitTestSelectionTransform(event.globalPosition, tool);
  if (_canvasPointers.empty() && !keepsViewFree) {
    _pinnedMatrix = _maps.transformationController.value();
    // Saved only by the first pointer, before panning is switched off; a later one would save the
    // gesture's own setting instead of the one to return to.
    _savedPanEnabled = _maps.isPanEnabled.value();
    _maps.isPanEnabled.set(false);
  }
  _canvasPointers.insert(event.pointerId);
  if (_canvasPointers.size() > 1) {
    // The saved pan value stays for the end of the gesture. Lifting one of two fingers does not
    // pin the view again, as pinning needs an empty set.
    _pinnedMatrix.reset();
    _maps.isPanEnabled.set(true);
  }
}

void MindMapDrawingOverlay::_trackCanvasPointerEnd(int pointerId) {
  _canvasPointers.erase(pointerId);
  if (!_canvasPointers.empty()) return;
  _pinnedMatrix.reset();
  // Emptying the saved value as it is used keeps a later gesture that saved none, or the
  // destructor, from applying it again.
  if (_savedPanEnabled) _maps.isPanEnabled.set(*std::exchange(_savedPanEnabled, std::nullopt));
}
