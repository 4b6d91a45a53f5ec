// The extraction tool's viewports, states and pointer dispatch.
#include "pages/study/state_machine/tool_auto_extract.h"

#include "controllers/auto_extract_style_controller.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/hyper_link_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/tape_controller.h"
#include "folira/widgets/custom_magnifier.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/state_machine/auto_extract_object_transform.h"
#include "pages/study/state_machine/tool_hyper_link_preview.h"

#include <QLineF>

#include <algorithm>

namespace {

// Strictly farther, so a pointer that has moved exactly the given distance still counts as held
// still.
bool isFartherThan(QPointF a, QPointF b, double distance) { return QLineF(a, b).length() > distance; }

}  // namespace

// The toolbar is built in the initializer list, before the link preview, the object transform and
// the viewport map exist. A maker may therefore keep the reference it is given but must not use
// those parts yet, and shared_from_this does not work until construction is over and a shared_ptr
// owns the tool.
ToolAutoExtract::ToolAutoExtract(ToolbarMaker makeToolbar)
    : _cards(registeredController<PdfCardController>()),
      _documents(registeredController<DocumentController>()),
      _commands(registeredController<CommandManager>()),
      _links(registeredController<HyperLinkController>()),
      _styles(registeredController<AutoExtractStyleController>()),
      _continuous(registeredController<ContinuousExtractController>()),
      _tapes(registeredController<TapeController>()),
      _layers(registeredController<DocumentLayerController>()),
      _toolBarControl(makeToolbar ? makeToolbar(*this) : std::make_shared<ToolAutoExtractToolbar>(this)),
      _hyperLinkPreview(std::make_unique<ToolHyperLinkPreview>()) {
  // The preview may outlive the tool; the bars go with the last of them.
  std::weak_ptr<ToolAutoExtractToolbar> bars = _toolBarControl;
  // The first callback holds the bars weakly and does nothing once they are gone. The second
  // captures the tool itself, so it must not be called after the tool has ended.
  _objects = std::make_shared<AutoExtractObjectTransform>(
      [bars](QWidget* context, QPointF global, const QString& filePathName, PdfViewerController& viewer) {
        if (const auto toolbar = bars.lock()) toolbar->showSelectedDrawObjectToolbar(context, global, filePathName, viewer);
      },
      [this](SingleObjectTransformState state) { _followObjectState(state); });
  _hyperLinkPreview->showSelectedLinkBar = [bars](std::shared_ptr<HyperLink> link, QWidget* context,
                                                  QRectF globalRect, PdfViewerController& viewer) {
    if (const auto toolbar = bars.lock()) toolbar->showSeletedHyperLinkToolbar(std::move(link), context, globalRect, viewer);
  };
  // The lens follows magnifierPosition, so pointer handlers only set that value. Without a lens
  // the change is ignored. The global point is mapped into the lens's parent, which _showMagnifier
  // makes the window and not the view.
  _magnifierFollower = magnifierPosition.subscribe([this](const std::optional<QPointF>& position) {
    if (!_magnifier) return;
    if (!position || !_magnifier->parentWidget()) {
      _magnifier->setPointer(std::nullopt);
      return;
    }
    _magnifier->setPointer(_magnifier->parentWidget()->mapFromGlobal(*position));
  });
}

// The bars and the object transform are shared and may live on, so both are told first that the
// tool is going. The lens is a child of the window and would stay there if not deleted here; if
// the window went first, the QPointer is already null.
ToolAutoExtract::~ToolAutoExtract() {
  _toolBarControl->forgetTool();
  _objects->forgetTool();
  delete _magnifier;
}

// Null when the viewport has no data. The pointer lasts only until _inialToolData replaces or
// erases the entry, so code that keeps it across an asynchronous step has to ask holdsToolData
// again.
ToolData* ToolAutoExtract::toolData(int viewportIndex) {
  const auto found = toolDataByViewport.find(viewportIndex);
  return found == toolDataByViewport.end() ? nullptr : found->second.get();
}

// Compares addresses only and does not follow the pointer, so it can be asked about data that has
// already been deleted.
bool ToolAutoExtract::holdsToolData(const ToolData* data) const {
  return std::any_of(toolDataByViewport.begin(), toolDataByViewport.end(),
                     [data](const auto& entry) { return entry.second.get() == data; });
}

const ToolData* ToolAutoExtract::toolData(int viewportIndex) const {
  const auto found = toolDataByViewport.find(viewportIndex);
  return found == toolDataByViewport.end() ? nullptr : found->second.get();
}

bool ToolAutoExtract::_hasContinuousTarget() const { return _continuous && _continuous->isActive(); }

bool ToolAutoExtract::_isPageExiting() const { return _continuous && _continuous->isPageExiting(); }

void ToolAutoExtract::_repaint(PdfViewerController& controller) const { controller.pdfDrawRefresh(); }

// ---- entry and leave ----

void ToolAutoExtract::entry() {
  _objects->entry();
  if (_documents) {
    // Viewports already on display get their data at once; the subscription below then repeats
    // this on later revisions.
    _inialToolData(_documents->displayedDocuments());
    _flagWorker = _documents->stateRevision.subscribe(
        [this](qint64) { _inialToolData(_documents->displayedDocuments()); });
  }
  if (_continuous) {
    // A change of session ends the gestures of every viewport and also drops the selected text and
    // the selected card.
    _continuousSessionWorker = _continuous->sessionCounter.subscribe([this](qint64) {
      cancelActiveInteraction();
      _clearAllTextSelection();
      if (_cards) _cards->clearSelected();
    });
    _continuousWorker = _continuous->interactionCounter.subscribe([this](qint64) {
      _toolBarControl->hideToolbar();
      // Gestures are reset only when the continuous extraction is no longer active; while it is,
      // only the bars are hidden.
      if (!_continuous->isActive()) _handleUndoRedoRevision();
    });
  }
  if (_commands)
    _undoRedoWorker = _commands->undoRedoRevision.subscribe([this](qint64) { _handleUndoRedoRevision(); });
}

void ToolAutoExtract::leave() {
  // Runs before the workers are disconnected, so whatever it announces still reaches them.
  if (_continuous) _continuous->invalidateInteraction();
  _continuousWorker.disconnect();
  _continuousSessionWorker.disconnect();
  _flagWorker.disconnect();
  _undoRedoWorker.disconnect();
  _hideMagnifier();
  _toolBarControl->hideToolbar();
  // Keeps what an open editor holds and lets the selected object show again.
  _objects->leave();
  for (auto& [viewport, data] : toolDataByViewport) {
    // A hold still being timed would otherwise start an extraction after the tool has been left.
    _cancelTouchTimer(*data);
    // The next tool finds the viewers able to pan.
    setCurrentState(*data, AutoExtractState::none, data->controller.get());
  }
  // Needed after the loop, because a return from textExtracting to none deliberately keeps the
  // selected text.
  _clearAllTextSelection();
}

// The index in the list is the viewport number. Data is rebuilt only when the viewport got another
// viewer, so a running gesture survives a revision that changes nothing there. Callers must have
// checked _documents.
void ToolAutoExtract::_inialToolData(const std::vector<std::optional<StudyDocument>>& documents) {
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (!documents[i]) continue;
    const int viewport = int(i);
    const auto controller = _documents->getOrCreatePdfViewerController(documents[i]->filePathName, viewport);
    if (!controller) continue;
    ToolData* data = toolData(viewport);
    if (!data || data->controller != controller)
      toolDataByViewport[viewport] = std::make_unique<ToolData>(controller);
    if (controller->isReady()) _repaint(*controller);
  }
  // Only viewports past the end of the list lose their data; an empty place within it is skipped.
  // With the list {A, none} and data for 0, 1 and 2, entry 2 is erased and entry 1 stays.
  std::erase_if(toolDataByViewport, [&](const auto& entry) { return entry.first >= int(documents.size()); });
}

// Drops the gesture of each viewport except one that is in textEditing, which keeps its state.
void ToolAutoExtract::_handleUndoRedoRevision() {
  _toolBarControl->hideToolbar();
  for (auto& [viewport, data] : toolDataByViewport)
    if (data->currentState != AutoExtractState::textEditing)
      setCurrentState(*data, AutoExtractState::none, data->controller.get());
}

// ---- states ----

void ToolAutoExtract::setCurrentState(ToolData& data, AutoExtractState state, PdfViewerController* controller) {
  // Setting the state already held does nothing at all: no cleanup runs and the pan switch is not
  // touched.
  if (state == data.currentState) return;
  // Cleanup depends on the state being left, not on the one entered, so each gesture's leftovers
  // go whichever way it ends.
  switch (data.currentState) {
    case AutoExtractState::draggingRectExtractHandle:
      _clearRectExtractEditState(data);
      break;
    case AutoExtractState::draggingDrawObjectOrEditing:
    case AutoExtractState::resizingDrawObject:
      data.activeHandle.reset();
      break;
    case AutoExtractState::textExtracting:
      // A return to none keeps the selection for the text bar.
      if (state != AutoExtractState::none && controller) _clearTextSelection(*controller);
      break;
    default:
      break;
  }
  data.currentState = state;
  // A gesture that a second pointer or a cancel ended must not leave the
  // viewer unable to pan: a later return to none would change nothing.
  PdfViewerController* viewer =
      controller ? controller : (state == AutoExtractState::none ? data.controller.get() : nullptr);
  // Panning is on exactly in the none state. For example, rectExtracting with a controller turns
  // it off, and none turns it on again through the given viewer or, without one, the data's own.
  if (viewer) viewer->setEnablePan(state == AutoExtractState::none);
}

void ToolAutoExtract::_clearRectExtractEditState(ToolData& data) {
  data.rectAnchor = QPointF();
  data.rectEditOriginal.reset();
  data.rectEditPreview.reset();
  data.activeHandle.reset();
}

void ToolAutoExtract::_cancelTouchTimer(ToolData& data) {
  if (data.touchTimer) data.touchTimer->stop();
}

bool ToolAutoExtract::shouldBlockPdfPan(int viewportIndex) const {
  const ToolData* data = toolData(viewportIndex);
  return data && data->currentState != AutoExtractState::none;
}

void ToolAutoExtract::_clearTextSelection(const PdfViewerController& controller) {
  for (const auto& [pageNumber, box] : controller.selectableRenderBoxes()) {
    // Boxes with neither end set are skipped, which spares them a geometry update.
    if (!box || (!box->start && !box->end)) continue;
    box->start.reset();
    box->end.reset();
    // Comes after both ends are reset, so that the geometry is worked out for the empty selection.
    box->_updateGeometry();
  }
}

void ToolAutoExtract::_clearAllTextSelection() {
  if (!_documents) return;
  for (const auto& document : _documents->displayedDocuments()) {
    if (!document) continue;
    // Goes through every viewer of a displayed document, not just those in toolDataByViewport.
    for (const auto& viewer : _documents->getPdfViewerControllers(document->filePathName))
      if (viewer && viewer->isReady()) _clearTextSelection(*viewer);
  }
}

// ---- pointers ----

void ToolAutoExtract::pointerDown(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                                  const QString& filePathName, PdfViewerController& controller, int viewportIndex) {
  // While the page is closing a press leaves no trace, not even a pointer id or a press position.
  if (_isPageExiting()) return;
  magnifierPosition.set(event.globalPosition);
  ToolData* data = toolData(viewportIndex);
  if (!data) return;
  if (_hasContinuousTarget()) _continuous->invalidateInteraction();
  data->pointerDownPosition = event.globalPosition;
  data->pointerDownTime = event.timestamp;
  // Read before the branches below hide the bars, since afterwards it could no longer be told
  // whether the press found them open.
  data->toolbarShownOnDown = _toolBarControl->isShowing();
  data->activePointers.insert(event.pointerId);

  // A second pointer ends whatever the first one began, including a hold still being timed.
  if (data->activePointers.size() >= 2) {
    _toolBarControl->hideToolbar();
    _cancelTouchTimer(*data);
    setCurrentState(*data, AutoExtractState::none);
    _hideMagnifier();
    // Done explicitly because setCurrentState keeps the selected text on a return to none.
    _clearTextSelection(controller);
    return;
  }
  // The order of the tests is the order of precedence: selected objects, then rectangle handles,
  // then text handles, and a new extraction only when none of these is hit.
  if (_startObjectGesture(context, event, studySet, filePathName, controller, viewportIndex, *data)) return;
  if (_tryStartRectExtractHandleDrag(event.globalPosition, controller, *data, filePathName)) {
    _cancelTouchTimer(*data);
    _toolBarControl->hideToolbar();
    _hideMagnifier();
    setCurrentState(*data, AutoExtractState::draggingRectExtractHandle, &controller);
    _repaint(controller);
    return;
  }
  // The start handle is tested first and wins where both are in reach, as on a very short extract.
  const bool onStart = _isOnSelectionStart(event.globalPosition, controller, filePathName);
  if (onStart || _isOnSelectionEnd(event.globalPosition, controller, filePathName)) {
    _cancelTouchTimer(*data);
    _toolBarControl->hideToolbar();
    setCurrentState(*data, AutoExtractState::draggingTextExtract, &controller);
    _startTextHandleDrag(*data, onStart);
    _showMagnifier(context);
    return;
  }

  // In a continuous extraction each new press starts afresh, so the former card and text selection
  // go and the bars no longer count as shown on press.
  if (_hasContinuousTarget()) {
    if (_cards) _cards->clearSelected();
    _clearTextSelection(controller);
    data->toolbarShownOnDown = false;
  }
  const auto box = _boxAt(controller, event.globalPosition);
  // Without a box under the press no extraction starts, but the state stays none, so the release
  // can still be handled as a click.
  if (!box) return;
  data->downPageNumber = box->pageNumber();
  // Mouse and stylus enter an extracting state on the press itself and without the lens, so even a
  // plain click passes through that state and pointerUp has to sort it out.
  if (isStylus(event.kind) || event.kind == PointerKind::mouse) {
    _startExtracting(context, *data, event.globalPosition, controller, false);
    return;
  }
  // A finger pans until it has been held still long enough.
  if (!data->touchTimer) {
    data->touchTimer = std::make_unique<QTimer>();
    data->touchTimer->setSingleShot(true);
    data->touchTimer->setInterval(touchHoldMs);
  }
  // The timer is reused between presses. Without this the handlers of earlier presses would run
  // too, with their old positions.
  data->touchTimer->disconnect();
  // The raw data pointer is valid when this runs, since the data owns the timer and both go
  // together. The position is that of the press: a finger that drifted 6 units during the 500 ms
  // hold still starts extracting from where it came down.
  QObject::connect(data->touchTimer.get(), &QTimer::timeout,
                   [this, data, guard = QPointer<QWidget>(context), global = event.globalPosition] {
                     if (data->controller && data->controller->isReady())
                       _startExtracting(guard, *data, global, *data->controller, true);
                   });
  // Starting again also restarts a hold that is still being timed.
  data->touchTimer->start();
}

void ToolAutoExtract::_startExtracting(QWidget* context, ToolData& data, QPointF global,
                                       PdfViewerController& controller, bool showMagnifier) {
  // The choice is made once, at the start: text if the point lies on text of the page pressed,
  // otherwise a rectangle. The drag does not switch between them.
  const auto box = _boxOfPage(controller, data.downPageNumber);
  if (box && box->isOnText(global)) {
    setCurrentState(data, AutoExtractState::textExtracting, &controller);
    magnifierPosition.set(global);
    if (showMagnifier) _showMagnifier(context);
    return;
  }
  const auto document = controller.globalToDocument(global);
  if (!document) return;
  const QRectF visible = _getVisablePdfRect(controller);
  // Refuses a rectangle when no page area is visible or when the press lies outside it.
  if (visible.left() >= visible.right() || visible.top() >= visible.bottom() || !visible.contains(*document)) return;
  // Both corners begin at the press, and pointerMove then moves rectEnd alone, so rectEnd may lie
  // on any side of rectStart.
  data.rectStart = data.rectEnd = *document;
  setCurrentState(data, AutoExtractState::rectExtracting, &controller);
  if (showMagnifier) _showMagnifier(context);
}

void ToolAutoExtract::pointerMove(const DrawingPointerEvent& event, const QString& filePathName,
                                  PdfViewerController& controller, int viewportIndex) {
  magnifierPosition.set(event.globalPosition);
  ToolData* data = toolData(viewportIndex);
  if (!data) return;
  // Measured straight from the press point, not along the path. A finger 12 units away, with
  // touchSlop at 10, loses its hold for the rest of the press, because only pointerDown starts the
  // timer; coming back does not help.
  if (data->pointerDownPosition && isFartherThan(event.globalPosition, *data->pointerDownPosition, touchSlop))
    _cancelTouchTimer(*data);
  switch (data->currentState) {
    case AutoExtractState::draggingTextExtract:
      // The card may have been deselected during the drag, in which case the moves have nothing to
      // change and are ignored.
      if (_cards && _cards->selectedContent()) _dragTextHandle(*data, event.globalPosition, controller);
      break;
    case AutoExtractState::draggingRectExtractHandle:
      // Only the preview changes here; the drag is finished in pointerUp.
      if (const auto point = _clampedDocumentPoint(event.globalPosition, controller)) {
        _updateRectExtractDragPreview(*data, *point, controller);
        _repaint(controller);
      }
      break;
    case AutoExtractState::textExtracting:
      _extendTextSelection(*data, event.globalPosition, controller);
      break;
    case AutoExtractState::rectExtracting:
      if (const auto point = _clampedDocumentPoint(event.globalPosition, controller)) {
        data->rectEnd = *point;
        _repaint(controller);
      }
      break;
    case AutoExtractState::draggingDrawObjectOrEditing:
    case AutoExtractState::resizingDrawObject:
      _objects->pointerMove(event, filePathName, controller, viewportIndex);
      break;
    default:
      break;
  }
}

void ToolAutoExtract::pointerUp(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                                const QString& filePathName, PdfViewerController& controller, int viewportIndex) {
  ToolData* data = toolData(viewportIndex);
  if (!data) return;
  // A finger lifted before the hold is over stays in the none state, so a quick tap is treated as
  // a click below.
  _cancelTouchTimer(*data);
  // One release clears all pointer ids, so the next press counts as the first pointer again.
  data->activePointers.clear();
  _hideMagnifier();
  const bool tap = _checkIsClick(event, *data);
  switch (data->currentState) {
    case AutoExtractState::draggingTextExtract:
      _finishTextHandleDrag(context, event, studySet, filePathName, controller, *data);
      break;
    case AutoExtractState::draggingRectExtractHandle:
      _finishRectHandleDrag(context, event, studySet, filePathName, controller, *data);
      break;
    case AutoExtractState::textExtracting:
      // A tap that had entered text extraction goes back to none first, which lets the viewer pan
      // again, and only then is handled as a click.
      if (tap) {
        setCurrentState(*data, AutoExtractState::none, &controller);
        _handleClick(context, studySet, filePathName, event.globalPosition, controller, *data);
      } else {
        // The bars are told of the release before the selection is finished; the rectangle case
        // keeps the same order.
        _toolBarControl->markExtractionReleased();
        _finishTextSelection(context, event, studySet, filePathName, controller, *data);
      }
      break;
    case AutoExtractState::rectExtracting:
      if (tap) {
        setCurrentState(*data, AutoExtractState::none, &controller);
        _handleClick(context, studySet, filePathName, event.globalPosition, controller, *data);
      } else {
        _toolBarControl->markExtractionReleased();
        _finishRect(context, event, studySet, filePathName, controller, *data);
      }
      break;
    case AutoExtractState::none:
    case AutoExtractState::textEditing:
      if (tap) _handleClick(context, studySet, filePathName, event.globalPosition, controller, *data);
      break;
    case AutoExtractState::draggingDrawObjectOrEditing:
    case AutoExtractState::resizingDrawObject:
      // The state follows the object: none at once, textEditing, or none
      // once the change has been stored.
      _objectViewport = viewportIndex;
      // _objectViewport is set beforehand because the object may report its new state through
      // _followObjectState during this call.
      _objects->pointerUp(context, event, studySet, filePathName, controller, viewportIndex);
      break;
  }
}

// The event names no viewport, so all of them are reset. The timers are deleted, not just stopped;
// pointerDown makes a new one when it finds none.
void ToolAutoExtract::pointerCancel(const DrawingPointerEvent& event) {
  for (auto& [viewport, data] : toolDataByViewport) {
    data->touchTimer.reset();
    data->activePointers.clear();
  }
  _hideMagnifier();
  _toolBarControl->hideToolbar();
  for (auto& [viewport, data] : toolDataByViewport)
    setCurrentState(*data, AutoExtractState::none, data->controller.get());
  _objects->pointerCancel(event);
}

// Goes further than pointerCancel in that it also clears the object selection on each viewport
// that has a viewer.
void ToolAutoExtract::cancelActiveInteraction() {
  for (auto& [viewport, data] : toolDataByViewport) {
    data->touchTimer.reset();
    setCurrentState(*data, AutoExtractState::none, data->controller.get());
    if (data->controller) _objects->clearSelectionState(*data->controller, viewport);
  }
  _toolBarControl->hideToolbar();
  _hideMagnifier();
}

// Affects a single viewport. If it has no data nothing happens, and the shared bars and lens stay
// as they are.
void ToolAutoExtract::clearSelectionState(PdfViewerController& controller, int viewportIndex) {
  ToolData* data = toolData(viewportIndex);
  if (!data) return;
  _toolBarControl->hideToolbar();
  _hideMagnifier();
  _clearTextSelection(controller);
  setCurrentState(*data, AutoExtractState::none, &controller);
  _objects->clearSelectionState(controller, viewportIndex);
}

// ---- magnifier ----

void ToolAutoExtract::_showMagnifier(QWidget* context) {
  // The position is saved first because _hideMagnifier clears it. Setting it again after the new
  // lens exists makes the follower place that lens, for otherwise it would wait for the next move.
  const std::optional<QPointF> position = magnifierPosition.value();
  _hideMagnifier();
  if (!context) return;
  // The lens lies over the window, so that it may leave the view, and shows
  // the view it was opened for.
  _magnifier = new CustomMagnifier(context, context->window());
  magnifierPosition.set(position);
}

// The position is cleared while the lens still exists, so the follower can tell it. Deleting sets
// the QPointer to null, so a repeated call does no harm.
void ToolAutoExtract::_hideMagnifier() {
  magnifierPosition.set(std::nullopt);
  delete _magnifier;
}

bool ToolAutoExtract::isMagnifierShowing() const { return _magnifier && _magnifier->isVisible(); }
