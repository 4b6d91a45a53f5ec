/*
 * Turns presses, moves and releases into lasso gestures. A press grabs a handle or the frame,
 * stores a changed selection, or starts a lasso; moves extend the path or change the live frame;
 * the release selects, opens a text or applies the change. The viewport's state carries the
 * gesture between events, and only the tracked pointer drives it. The start snapshot has to be
 * taken at the press, because moves are measured from it. A second pointer cancels the gesture
 * until all pointers are up, and panning is switched along the way so that the page does not
 * scroll under a lasso or a drag.
 */
#include "pages/study/state_machine/tool_lasso.h"

#include "pages/study/state_machine/draw_object_transform_helpers.h"

#include "controllers/document_controller.h"
#include "controllers/draw_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "toolkit/async/detach.h"
#include "utils/drawing_input_policy.h"

#include <QTimer>
#include <QWidget>
#include <QUuid>

#include <algorithm>

namespace {

using Phase = DrawingPointerEvent::Phase;

// The cast cuts off the remainder: 1999 microseconds become 1 millisecond.
qint64 milliseconds(std::chrono::microseconds time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

// Panning comes back once the page view has finished with the current event.
void enablePanLater(PdfViewerController& controller) {
  QTimer::singleShot(0, [controller = &controller] {
    if (controller->isReady()) controller->setEnablePan(true);
  });
}

}  // namespace

bool ToolLasso::_isStylusMode() const { return _drawController->drawMode.value() == DrawMode::stylus; }

// In stylus mode a pointer that is no stylus counts only while it pans or while the selection is
// being transformed. Moves and releases use this test; pointerDown has its own, as no gesture is
// running yet.
bool ToolLasso::_acceptsPointer(const LassoToolData& data, PointerKind kind) const {
  return !_isStylusMode() || isStylus(kind) || data.panEnabledForGesture || data.isTransforming();
}

// Compares the release with the position and time saved by the latest press, so it is only
// meaningful after pointerDown has stored them.
bool ToolLasso::_checkIsClick(const DrawingPointerEvent& up) const {
  return DrawingInputPolicy::isTapGesture(_pointerDownPosition, milliseconds(_pointerDownTime), up.kind,
                                          milliseconds(up.timestamp), up.globalPosition);
}

// Forgets the pointers and the flags of one gesture. The state, frame and lasso path are left
// alone; _cancelActiveGesture deals with those.
void ToolLasso::_resetPointerTracking(LassoToolData& data) {
  data.activePointers.clear();
  data.trackedPointer.reset();
  data.multiPointerCancelled = false;
  data.lockedLayerNotified = false;
  data.toolbarShownAtDown = false;
  data.panEnabledForGesture = false;
}

// While another pointer is still down, its tracking and the cancelled flag have to survive.
void ToolLasso::_resetPointerTrackingIfNeeded(LassoToolData& data) {
  if (data.activePointers.empty()) _resetPointerTracking(data);
}

void ToolLasso::_cancelActiveGesture(LassoToolData& data) {
  // The frame goes back to its start while the state still tells that a transform is running;
  // further down the state is cleared.
  if (data.isTransforming()) data.frame = data.startFrame;
  if (data.state == LassoState::lassoSelecting) data.lassoPath.reset();
  // Text editing is not a pointer gesture, so a cancel leaves it open.
  if (data.state != LassoState::none && data.state != LassoState::textEditing) data.state = LassoState::none;
  data.activeHandle.reset();
  data.panEnabledForGesture = false;
  data.dragStartPoint.reset();
  data.takeStartSnapshot();
}

void ToolLasso::pointerDown(QWidget*, const DrawingPointerEvent& event, const StudySet& studySet,
                            const QString& filePathName, PdfViewerController& controller, int viewportIndex) {
  LassoToolData* data = _data(viewportIndex);
  // A press while the selection is being finished or saved is dropped before its pointer is
  // registered, so its moves start nothing.
  if (!data || data->finishing || data->pendingSave) return;
  // In stylus mode a finger pans and the stylus draws; other kinds, such as a mouse, are turned
  // away by the next test.
  const bool panGesture = _isStylusMode() && event.kind == PointerKind::touch;
  if ((_isStylusMode() && !isStylus(event.kind) && event.kind != PointerKind::touch) ||
      data->state == LassoState::textEditing) {
    _resetPointerTrackingIfNeeded(*data);
    return;
  }
  data->activePointers.insert(event.pointerId);
  // The first pointer drives the gesture. Later ones are only counted, which is how a second
  // finger is noticed.
  if (!data->trackedPointer) data->trackedPointer = event.pointerId;
  data->lockedLayerNotified = false;
  // Read before the bar is hidden: _finishLasso needs it to tell a tap that closed a bar from one
  // that may offer pasting.
  data->toolbarShownAtDown = isToolbarShowing();
  _hideToolbar();
  // Kept for the click test at the release and as the zero point of the lasso's points.
  _pointerDownPosition = event.globalPosition;
  _pointerDownTime = event.timestamp;
  // A stylus used in another mode switches to stylus mode without waiting. The press goes on at
  // once, since a stylus does not pan in either mode.
  if (!_isStylusMode() && isStylus(event.kind)) tk::detach(_drawController->setDrawModeAsync(DrawMode::stylus));
  if (_documentController) {
    const auto& opened = _documentController->openedDocuments();
    const bool open = std::any_of(opened.begin(), opened.end(),
                                  [&](const StudyDocument& document) { return document.filePathName == filePathName; });
    // A press on a document that is not open starts no gesture. Its pointer is already counted and
    // is removed again by the release.
    if (!open) return;
  }
  if (data->activePointers.size() >= 2) {
    // The flag stays until all pointers are lifted, so the finger left behind does not carry on
    // with the old gesture.
    data->multiPointerCancelled = true;
    _cancelActiveGesture(*data);
    controller.setEnablePan(true);
    _repaint(controller);
    return;
  }
  const auto document = controller.globalToDocument(event.globalPosition);
  if (data->selection.isNotEmpty() && data->frame.center) {
    // Panning stops before the frame is tested, so that grabbing it does not scroll the page. It
    // is enabled again if the layer is locked or the press misses the frame.
    controller.setEnablePan(false);
    data->panEnabledForGesture = false;
    if (!_ensureSelectedObjectsEditable(*data)) {
      controller.setEnablePan(true);
      return;
    }
    // Handles are tested before the inside of the frame, because the two areas can overlap and a
    // resize would otherwise become a drag. A press with no document position hits neither.
    if (const auto handle = document ? data->frame.handleAt(*document, controller.currentZoom()) : std::nullopt) {
      data->state = *handle == ResizeHandle::rotate ? LassoState::rotatingSelection : LassoState::resizingSelection;
      data->activeHandle = handle;
      data->dragStartPoint = document;
      data->takeStartSnapshot();
      return;
    }
    if (document && data->frame.contains(*document)) {
      data->state = LassoState::draggingSelection;
      data->dragStartPoint = document;
      data->takeStartSnapshot();
      return;
    }
    controller.setEnablePan(true);
  }
  if (data->selectionDirty) {
    // The press stores the moved selection and lets it go; the next press
    // starts a new lasso.
    _resetPointerTracking(*data);
    // The reset above has forgotten the pressed pointer, so its moves and its release no longer
    // drive a gesture.
    tk::detach(_finishSelectionWithPreviewAsync(data, &controller), QStringLiteral("finishing a lasso selection"));
    return;
  }
  _startLasso(*data, event.globalPosition, studySet, filePathName, controller, panGesture);
}

void ToolLasso::_startLasso(LassoToolData& data, QPointF global, const StudySet& studySet,
                            const QString& filePathName, PdfViewerController& controller, bool panGesture) {
  controller.setEnablePan(panGesture);
  data.panEnabledForGesture = panGesture;
  const auto pressed = _getPointInPdf(global, controller);
  // Without a page under the press, the state is left as it was and no path is made.
  if (!pressed) return;
  data.state = LassoState::lassoSelecting;
  const PathSetting& pen = _drawController->penSetting;
  // The page offset holds the press, and the points are distances from it, beginning with (0, 0).
  // The pen's colour and width are stored, but _drawLassoLine paints with values of its own.
  data.lassoPath = std::make_shared<DrawPath>(DrawPath::Init{
      .id = QUuid::createUuid().toString(QUuid::WithoutBraces),
      .studySetId = studySet.id,
      .filePathName = filePathName,
      .layerId = QString(),
      .pageNumber = pressed->first,
      .brushType = EBrushType::pen,
      .pathType = EPathType::path,
      .color = pen.color.value(),
      .baseStrokeWidth = pen.strokeWidth.value(),
      .opacity = pen.opacity.value(),
      .points = StrokePointList::make({{0, 0, 1}}),
      .positionType = EPositionType::pdfPage,
      .offsetXOfPage = pressed->second.x(),
      .offsetYOfPage = pressed->second.y(),
      .width = 0,
      .height = 0});
  // A finger that pans keeps the old selection for now. The release decides: a tap selects like
  // any other click, a real pan clears the selection.
  if (panGesture) return;
  _replaceSelection(data, {});
  data.frame = {};
}

void ToolLasso::pointerMove(const DrawingPointerEvent& event, const QString&, PdfViewerController& controller,
                            int viewportIndex) {
  LassoToolData* data = _data(viewportIndex);
  if (!data || !_acceptsPointer(*data, event.kind)) return;
  // A cancelled gesture, a pointer that is not the tracked one and a panning finger change nothing
  // here.
  if (data->state == LassoState::textEditing || data->multiPointerCancelled ||
      data->trackedPointer != event.pointerId || data->panEnabledForGesture)
    return;
  switch (data->state) {
    case LassoState::lassoSelecting: {
      if (!data->lassoPath) return;
      // The distance on screen becomes document units: press (100, 100), pointer (140, 120) and
      // zoom 2 give (20, 10). This holds because the page does not pan during a lasso.
      const QPointF p = (event.globalPosition - _pointerDownPosition) / DrawObjectTransformHelpers::clampedZoom(controller.currentZoom());
      const StrokePointList& points = *data->lassoPath->pointList();
      // A repeated position adds nothing, so the copy of the list and the repaint are saved.
      if (!points.empty() && points.back().x == p.x() && points.back().y == p.y()) return;
      // The points are copied and a new list takes the place of the old one, which is only read.
      std::vector<StrokePoint> grown = points.points();
      grown.push_back({p.x(), p.y(), 1});
      *data->lassoPath = data->lassoPath->copyWith({.points = StrokePointList::make(std::move(grown))});
      _repaint(controller);
      return;
    }
    case LassoState::rotatingSelection:
    case LassoState::resizingSelection:
      if (!data->dragStartPoint || !data->activeHandle) return;
      _handleResizingOrRotating(event.globalPosition, controller, *data);
      _repaint(controller);
      return;
    case LassoState::draggingSelection: {
      const auto document = controller.globalToDocument(event.globalPosition);
      if (!data->dragStartPoint || !document || !data->startFrame.center) return;
      // Measured from the start, not from the last move, so rounding does not build up and a
      // missed move does no harm. With start centre (50, 50), a drag from (10, 10) to (25, 12)
      // gives (65, 52).
      data->frame.center = *data->startFrame.center + (*document - *data->dragStartPoint);
      _repaint(controller);
      return;
    }
    default:
      return;
  }
}

void ToolLasso::pointerUp(QWidget* context, const DrawingPointerEvent& event, const StudySet&,
                          const QString& filePathName, PdfViewerController& controller, int viewportIndex) {
  LassoToolData* data = _data(viewportIndex);
  if (!data) return;
  // Removed before any return, so that a pointer refused below does not stay counted and make the
  // next press look like a second finger.
  data->activePointers.erase(event.pointerId);
  if (!_acceptsPointer(*data, event.kind) || data->state == LassoState::textEditing) return;
  controller.setEnablePan(data->panEnabledForGesture);
  if (!data->panEnabledForGesture) enablePanLater(controller);
  if (data->multiPointerCancelled) {
    // After two fingers, the first release only leaves; the last one resets the tracking and ends
    // the cancelled gesture.
    if (data->activePointers.empty()) {
      _resetPointerTracking(*data);
      data->state = LassoState::none;
    }
    return;
  }
  if (data->trackedPointer == event.pointerId) {
    const bool isClick = _checkIsClick(event);
    // A panning finger goes on to select only if it was a tap. Otherwise the selection is cleared.
    const bool proceed = !data->panEnabledForGesture || isClick;
    data->panEnabledForGesture = false;
    if (!proceed) {
      _clearSelection(*data);
      controller.setEnablePan(true);
      _repaint(controller);
    } else {
      switch (data->state) {
        case LassoState::lassoSelecting:
          data->state = LassoState::none;
          if (data->lassoPath) _finishLasso(context, event, filePathName, controller, viewportIndex);
          break;
        case LassoState::rotatingSelection:
          data->state = LassoState::none;
          data->activeHandle.reset();
          _applyAndRefresh(controller, *data, [this, &controller](LassoToolData& d) { _applyRotatResult(controller, d); });
          break;
        case LassoState::resizingSelection: {
          data->state = LassoState::none;
          // Read before the reset and captured by value, since the apply step needs to know which
          // handle was pulled.
          const ResizeHandle handle = data->activeHandle.value_or(ResizeHandle::bottomRight);
          data->activeHandle.reset();
          _applyAndRefresh(controller, *data,
                           [this, &controller, handle](LassoToolData& d) { _applyResizeResult(controller, d, handle); });
          break;
        }
        case LassoState::draggingSelection:
          // A tap on a single selected text tries to open its editor. The state stays on dragging
          // until _finishDragAsync knows whether that worked.
          if (isClick && _getSingleSelectedTextObject(*data)) {
            tk::detach(_finishDragAsync(context, event, filePathName, &controller, viewportIndex),
                       QStringLiteral("opening the text editor"));
          } else {
            data->state = LassoState::none;
            data->activeHandle.reset();
            _applyAndRefresh(controller, *data,
                             [this, &controller](LassoToolData& d) { _applyTranslateResult(controller, d); });
          }
          break;
        default:
          break;
      }
    }
  }
  _resetPointerTrackingIfNeeded(*data);
}

void ToolLasso::_finishLasso(QWidget* context, const DrawingPointerEvent& up, const QString& filePathName,
                             PdfViewerController& controller, int viewportIndex) {
  // The caller has just tested both the viewport data and the lasso path, so they are used here
  // without a check.
  LassoToolData& data = *_data(viewportIndex);
  const bool isClick = _checkIsClick(up);
  // A click asks for the one item under the pointer, and a drawn lasso for what it encloses. The
  // path is read here and can be dropped afterwards.
  const FoundItems found = isClick ? _getSingleItemAtClick(up.globalPosition, controller, filePathName, data)
                                   : getObjectsInLasso(*data.lassoPath, controller, data, filePathName);
  data.lassoPath.reset();
  if (isClick && found.isEmpty()) {
    // An empty tap lets the selection go and closes a tool bar; only a tap
    // that closed none offers pasting.
    _replaceSelection(data, {});
    data.frame = {};
    _hideToolbar();
    _repaint(controller);
    if (!data.toolbarShownAtDown)
      tk::detach(_offerPasteAsync(context, up.globalPosition, filePathName, &controller),
                 QStringLiteral("offering to paste"));
    return;
  }
  _replaceSelection(data, found);
  // The order matters: the frame is computed from the new selection, the snapshot follows the
  // frame, and the bar is placed by it. A lasso around nothing also comes this way, and the bar is
  // then not shown because the selection is empty.
  _updateFrameForSelection(controller, data);
  data.dragStartPoint = controller.globalToDocument(up.globalPosition);
  data.takeStartSnapshot();
  _repaint(controller);
  _showSelectionToolbarIfNeeded(context, up.globalPosition, filePathName, controller, viewportIndex);
}

QCoro::Task<void> ToolLasso::_finishDragAsync(QPointer<QWidget> context, DrawingPointerEvent up, QString filePathName,
                                              PdfViewerController* controller, int viewportIndex) {
  auto self = shared_from_this();
  // If no editor opens, the tap ends like an ordinary drag. The data is looked up after the wait
  // because the viewport may have closed.
  if (co_await _tryEnterSelectedTextEditing(context, up.globalPosition, filePathName, controller, viewportIndex))
    co_return;
  LassoToolData* data = _data(viewportIndex);
  if (!data) co_return;
  data->state = LassoState::none;
  data->activeHandle.reset();
  _applyAndRefresh(*controller, *data, [this, controller](LassoToolData& d) { _applyTranslateResult(*controller, d); });
}

void ToolLasso::pointerCancel(const DrawingPointerEvent&) {
  _hideToolbar();
  // The event is not looked at: gestures are cancelled in all viewports, even where no viewer can
  // be found to repaint.
  for (auto& [viewport, data] : _toolDataMap) {
    _resetPointerTracking(*data);
    _cancelActiveGesture(*data);
    if (!_documentController) continue;
    const auto documents = _documentController->displayedDocuments();
    // The viewport number is an index into the displayed documents. With two displayed, an entry
    // for viewport 2 is skipped, as is an empty slot.
    if (viewport >= int(documents.size()) || !documents[viewport]) continue;
    auto controller = _documentController->getOrCreatePdfViewerController(documents[viewport]->filePathName, viewport);
    if (controller && controller->isReady()) {
      controller->setEnablePan(true);
      _repaint(*controller);
    }
  }
}
