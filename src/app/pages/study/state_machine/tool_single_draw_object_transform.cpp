/*
 * Lets the user select one text or picture, drag or resize it, and stores the result. pointerDown
 * chooses the transform state, pointerMove changes only the selection frame, and pointerUp starts
 * finishGestureAsync, which stores the geometry through commandManager and selects the stored
 * object again. Meanwhile the stored object is hidden and draw paints selectedObjectCopy through
 * tempPainter, so both must be set up together and undone together by clearSelectedObject. The
 * state has to last until the store has read it, because resizeRatio depends on it.
 */
#include "pages/study/state_machine/tool_single_draw_object_transform.h"

#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/canvas_picture_info.h"
#include "pages/study/canvas_picture_painter.h"
#include "pages/study/canvas_text_painter.h"
#include "pages/study/pdf_view_page_layout.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "toolkit/async/detach.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {

// Base size for characters that carry none when text is scaled: at 1.5 such a character gets 36.
constexpr double fontSizeWhenUnset = 24;

}  // namespace

ToolSingleDrawObjectTransform::ToolSingleDrawObjectTransform()
    : commandManager(registeredController<CommandManager>()),
      layerController(registeredController<DocumentLayerController>()),
      documentController(registeredController<DocumentController>()),
      drawObjectController(registeredController<DrawObjectController>()),
      layoutController(registeredController<PdfLayoutController>()) {}

// leave returns early on an inactive tool, so toolbar and overlay are taken down here as well.
ToolSingleDrawObjectTransform::~ToolSingleDrawObjectTransform() {
  removeToolbar();
  hideTextEditingOverlay();
}

// The subscription's callback holds a plain this, and undoRedoWorker owns the subscription; leave
// replaces it with an empty one so that undo and redo no longer reach the tool.
void ToolSingleDrawObjectTransform::entry() {
  isActive = true;
  if (commandManager)
    undoRedoWorker = commandManager->undoRedoRevision.subscribe([this](const qint64&) { handleUndoRedoRevision(); });
}

void ToolSingleDrawObjectTransform::leave() {
  if (!isActive) return;
  // Pending text is committed first, while the tool is still active and its selection still
  // exists.
  commitTextEditing();
  isActive = false;
  undoRedoWorker = {};
  hideTextEditingOverlay();
  removeToolbar();
  clearSelectedObject();
  setTransformState(SingleObjectTransformState::none);
}

// Commits pending text before the selection it belongs to is cleared. The tool stays active,
// unlike after leave.
void ToolSingleDrawObjectTransform::clearSelectionState(PdfViewerController& controller, int) {
  removeToolbar();
  commitTextEditing();
  hideTextEditingOverlay();
  setTransformState(SingleObjectTransformState::none);
  clearSelectedObject(&controller);
}

void ToolSingleDrawObjectTransform::injectSingleSelection(const StudySet& studySet, int, PdfViewerController& controller,
                                                          std::shared_ptr<TextOrPictureEx> object) {
  // A gesture still in progress belongs to the previous object and must not carry over to the new
  // one.
  setTransformState(SingleObjectTransformState::none);
  selectObject(std::move(object), studySet, controller);
}

// Prefers a viewer that is ready, since the same document may be open in several. Returns null
// when the document has none, so callers have to check.
std::shared_ptr<PdfViewerController> ToolSingleDrawObjectTransform::findSelectionPdfViewerController(
    const QString& filePathName) const {
  if (!documentController) return nullptr;
  const auto viewers = documentController->getPdfViewerControllers(filePathName);
  if (viewers.empty()) return nullptr;
  for (const auto& viewer : viewers)
    if (viewer && viewer->isReady()) return viewer;
  // With no viewer ready, the first one is returned all the same.
  return viewers.front();
}

// The owning pointer of a viewer the host handed in by reference, so that a
// task that outlives the call keeps it; null when the document view does not
// know it.
std::shared_ptr<PdfViewerController> ToolSingleDrawObjectTransform::sharedViewer(PdfViewerController& controller,
                                                                                 const QString& filePathName) const {
  if (!documentController) return nullptr;
  for (const auto& viewer : documentController->getPdfViewerControllers(filePathName))
    if (viewer.get() == &controller) return viewer;
  return nullptr;
}

// Makes the object the current selection and takes over its display: frame, hiding and painter are
// set up in that order. A null object leaves the present selection as it is.
void ToolSingleDrawObjectTransform::selectObject(std::shared_ptr<TextOrPictureEx> object, const StudySet&,
                                                 PdfViewerController& controller) {
  if (!object) return;
  selectedObject = std::move(object);
  // The frame and the painter below both read this copy, so it has to be made before them.
  selectedObjectCopy = std::make_shared<TextOrPictureEx>(
      selectedObject->copyWith(selectedObject->textOrPictureInfo.copyWith()));
  syncSelectionFromSelectedObject(controller);
  hideSelectedObject(controller);
  prepareTempPainterForSelected(controller);
}

// Resets the frame to the geometry in the copied record. When the centre cannot be placed in the
// document the bounds are cleared, and without a centre nothing is drawn.
void ToolSingleDrawObjectTransform::syncSelectionFromSelectedObject(const PdfViewerController& controller) {
  const TextOrPictureInfo& record = selectedObjectCopy->textOrPictureInfo;
  const std::optional<QPointF> center = getDrawObjectCenterInDocument(record, controller);
  if (!center) {
    clearSelectionBounds();
    return;
  }
  const double zoom = controller.currentZoom();
  selectionCenter = center;
  selectionPageNumber = int(record.pageNumber);
  // The frame's extent depends on the zoom as well as on the content, so it need not equal the
  // record's width. Resizing therefore compares frame with frame and applies the ratio to the
  // record.
  selectionWidth = DrawObjectTransformHelpers::selectionExtentForContent(record.width, zoom);
  selectionHeight = DrawObjectTransformHelpers::selectionExtentForContent(record.height, zoom);
  selectionRotation = record.radian;
  // Equal start and current sizes make the resize ratio 1 until a handle is dragged.
  startWidth = selectionWidth;
  startHeight = selectionHeight;
}

// The tool paints its own copy of the selected object, so the stored one is hidden to keep it from
// appearing twice.
void ToolSingleDrawObjectTransform::hideSelectedObject(PdfViewerController& controller) {
  drawObjectController->replaceUnVisible({selectedObject});
  controller.invalidate();
}

// An empty list replaces the hidden one, which shows the object again. The viewer is optional;
// without it only the redraw request is left out.
void ToolSingleDrawObjectTransform::restoreSelectedVisible(PdfViewerController* controller) {
  if (drawObjectController) drawObjectController->replaceUnVisible({});
  if (controller) controller->invalidate();
}

void ToolSingleDrawObjectTransform::prepareTempPainterForSelected(PdfViewerController& controller) {
  const TextOrPictureInfo& record = selectedObjectCopy->textOrPictureInfo;
  const QSizeF size(record.width, record.height);
  if (record.type == EDrawType::text) {
    // Text gets a new painter each time, because its characters may differ from those the old
    // painter was given.
    tempPainter = std::make_unique<CanvasTextPainter>(
        CanvasTextPainter::Text{record.id, record.combineChars, selectedObjectCopy->version}, size);
    return;
  }
  const QString path = layoutController && layoutController->directory()
                           ? record.resolvePicturePath(*layoutController->directory()).value_or(QString())
                           : QString();
  // The cast gives null for a missing painter or one for text. A picture painter for the same file
  // is kept and only takes the new size.
  auto* reusable = dynamic_cast<CanvasPicturePainter*>(tempPainter.get());
  if (reusable && reusable->imagePath() == path) {
    reusable->setSize(size);
    return;
  }
  const auto viewer = sharedViewer(controller, record.filePathName);
  // The painter may call back after the viewer has gone. The weak pointer lets the callback do
  // nothing then, and does not keep the viewer alive.
  tempPainter = std::make_unique<CanvasPicturePainter>(path, record.isLocked, size, [weak = std::weak_ptr(viewer)] {
    if (const auto viewer = weak.lock()) viewer->pdfDrawRefresh();
  });
}

void ToolSingleDrawObjectTransform::disposeTempPainter() { tempPainter.reset(); }

void ToolSingleDrawObjectTransform::clearSelectionBounds() {
  selectionCenter.reset();
  startHandlePoint.reset();
  activeHandle.reset();
  // Page number 0 stands for no page, as it does for a drop beside every page.
  selectionPageNumber = 0;
  selectionWidth = selectionHeight = selectionRotation = 0;
  startWidth = startHeight = startRotation = 0;
  textScale = 1;
}

void ToolSingleDrawObjectTransform::clearSelectedObject(PdfViewerController* controller) {
  _releaseObjectTransformPan();
  // The hidden list is emptied as a whole, so it is touched only if this tool really had an object
  // selected. The answer must be taken before the pointers are reset.
  const bool hadSelection = selectedObject != nullptr;
  selectedObject.reset();
  selectedObjectCopy.reset();
  if (hadSelection) restoreSelectedVisible(controller);
  disposeTempPainter();
  clearSelectionBounds();
}

// Gives panning back to the viewer that pointerDown took it from. The pointer is cleared
// afterwards, so a second call does nothing. Running it from clearSelectedObject covers gestures
// that end without a pointerUp.
void ToolSingleDrawObjectTransform::_releaseObjectTransformPan() {
  if (transformPanController) transformPanController->setEnablePan(true);
  transformPanController = nullptr;
}

bool ToolSingleDrawObjectTransform::_ensureLayerUnlocked(const QString& layerId) {
  // Without a layer controller the layer counts as unlocked.
  if (!layerController || !layerController->isLayerLocked(layerId)) return true;
  layerController->showCurrentLayerLockedMessage();
  return false;
}

// Tells whether the selected object may be changed, with two kinds of refusal: a locked object
// only returns false and stays selected, while a locked layer also drops the selection, shows the
// message and repaints. Callers must not use the selection after false.
bool ToolSingleDrawObjectTransform::_ensureSelectedObjectEditable(PdfViewerController& controller) {
  const auto object = selectedObjectCopy ? selectedObjectCopy : selectedObject;
  if (!object) return false;
  const TextOrPictureInfo& record = object->textOrPictureInfo;
  if (record.isLocked) return false;
  if (_ensureLayerUnlocked(record.layerId)) return true;
  removeToolbar();
  setTransformState(SingleObjectTransformState::none);
  clearSelectedObject(&controller);
  controller.pdfDrawRefresh();
  return false;
}

// Records the frame as the base of a resize. activeHandle must be set beforehand, because the
// start point is worked out from it.
void ToolSingleDrawObjectTransform::cacheSelectionBoundsWhenTransformStart(double zoom) {
  startCenter = selectionCenter;
  startWidth = selectionWidth;
  startHeight = selectionHeight;
  startRotation = selectionRotation;
  startHandlePoint = handlePointInDocument(activeHandle, zoom);
}

// Starts a gesture on the object already selected. Selecting another one is left to pointerUp: a
// press elsewhere only sets the state to none, and the release then decides whether it was a
// click.
void ToolSingleDrawObjectTransform::pointerDown(QWidget*, const DrawingPointerEvent& event, const StudySet&,
                                                const QString&, PdfViewerController& controller, int) {
  if (transformState == SingleObjectTransformState::textEditing) return;
  pointerDownPosition = event.globalPosition;
  pointerDownTime = event.timestamp.count() / 1000;
  removeToolbar();
  const SingleObjectClickType click = isPointDownOnDrawobjectSelected(event.globalPosition, controller);
  if (!selectedObjectCopy || click == SingleObjectClickType::none) {
    setTransformState(SingleObjectTransformState::none);
    return;
  }
  const TextOrPictureInfo& record = selectedObjectCopy->textOrPictureInfo;
  // A locked picture is not dragged; with the state at none, pointerUp treats the press as an
  // ordinary click.
  if (record.type == EDrawType::picture && record.isLocked) {
    setTransformState(SingleObjectTransformState::none);
    return;
  }
  if (!_ensureSelectedObjectEditable(controller)) return;
  textScale = 1;
  startWidth = selectionWidth;
  startHeight = selectionHeight;
  startRotation = selectionRotation;
  if (click == SingleObjectClickType::resize) {
    cacheSelectionBoundsWhenTransformStart(controller.currentZoom());
    setTransformState(SingleObjectTransformState::resizingDrawObject);
  } else {
    const std::optional<QPointF> document = controller.globalToDocument(event.globalPosition);
    // Keeping the distance from pointer to centre stops the object from jumping to the pointer.
    // Pressed at (210,105) with the centre at (200,100), the offset is (-10,-5), and a move to
    // (260,125) puts the centre at (250,120).
    if (document && selectionCenter) dragOffset = *selectionCenter - *document;
    activeHandle.reset();
    setTransformState(SingleObjectTransformState::draggingDrawObjectOrEditing);
  }
  hideSelectedObject(controller);
  prepareTempPainterForSelected(controller);
  // The viewer is remembered before panning is turned off, so that _releaseObjectTransformPan can
  // turn it on again however the gesture ends.
  transformPanController = &controller;
  controller.setEnablePan(false);
  controller.pdfDrawRefresh();
}

// Changes the frame only; the record is not written until pointerUp. A pointer that maps to no
// document point leaves the centre at its last place.
void ToolSingleDrawObjectTransform::pointerMove(const DrawingPointerEvent& event, const QString&,
                                                PdfViewerController& controller, int) {
  if (transformState == SingleObjectTransformState::draggingDrawObjectOrEditing) {
    if (const auto document = controller.globalToDocument(event.globalPosition)) selectionCenter = *document + dragOffset;
    controller.pdfDrawRefresh();
  } else if (transformState == SingleObjectTransformState::resizingDrawObject) {
    handleResizingOrRotating(event.globalPosition, controller);
    controller.pdfDrawRefresh();
  }
}

void ToolSingleDrawObjectTransform::pointerUp(QWidget* context, const DrawingPointerEvent& event,
                                              const StudySet& studySet, const QString& filePathName,
                                              PdfViewerController& controller, int) {
  // Panning is restored on the viewer that got the release and, in the next call, on the one
  // remembered from the press, in case they differ.
  controller.setEnablePan(true);
  _releaseObjectTransformPan();
  const QPointF position = event.globalPosition;
  switch (transformState) {
    case SingleObjectTransformState::draggingDrawObjectOrEditing:
      if (!selectedObjectCopy) {
        setTransformState(SingleObjectTransformState::none);
        disposeTempPainter();
      } else if (!checkIsClick(event)) {
        // The task outlives this call, so it gets an owning pointer to the viewer instead of the
        // reference.
        tk::detach(finishGestureAsync(context, position, filePathName, sharedViewer(controller, filePathName)));
      } else if (selectedObjectCopy->textOrPictureInfo.type == EDrawType::text) {
        if (_ensureSelectedObjectEditable(controller))
          openSelectedTextEditor(context, studySet, filePathName, position, controller);
      } else {
        setTransformState(SingleObjectTransformState::none);
        textScale = 1;
        controller.pdfDrawRefresh();
        if (context) showSelectionToolbarIfNeeded(context, position, filePathName, controller);
      }
      return;
    case SingleObjectTransformState::resizingDrawObject:
      tk::detach(finishGestureAsync(context, position, filePathName, sharedViewer(controller, filePathName)));
      return;
    case SingleObjectTransformState::none: {
      // No transform was under way, so a click either selects what lies under it or clears the
      // selection; other releases are ignored.
      if (!checkIsClick(event)) return;
      const auto object = getSingleObjectAtClick(position, controller, filePathName);
      if (!object) {
        // Read before the selection is cleared, so that handleEmptyTap can tell a tap that
        // deselected something from one that did not.
        const bool hadSelection = selectedObjectCopy != nullptr;
        if (hadSelection) {
          removeToolbar();
          clearSelectedObject(&controller);
          controller.pdfDrawRefresh();
        }
        handleEmptyTap(context, position, controller, hadSelection);
        return;
      }
      selectObject(object, studySet, controller);
      controller.pdfDrawRefresh();
      showSelectionToolbarIfNeeded(context, position, filePathName, controller);
      return;
    }
    case SingleObjectTransformState::textEditing:
      return;
  }
}

// Parameters are taken by value and the widget as a QPointer, because the wait may outlast the
// caller and the widget.
QCoro::Task<void> ToolSingleDrawObjectTransform::finishGestureAsync(QPointer<QWidget> context, QPointF globalPoint,
                                                                    QString filePathName,
                                                                    std::shared_ptr<PdfViewerController> controller) {
  const auto self = shared_from_this();
  // State, textScale and activeHandle are reset only after this wait: resizeRatio gives 1 outside
  // the resizing state, and the new size would be lost.
  co_await applySelectionTransformAsync(filePathName, controller);
  setTransformState(SingleObjectTransformState::none);
  textScale = 1;
  activeHandle.reset();
  if (!controller) co_return;
  controller->pdfDrawRefresh();
  // The tool may have been left, or the widget destroyed, during the wait; no toolbar is shown
  // then.
  if (context && isActive) selectionSettled(context, globalPoint, filePathName, *controller);
}

void ToolSingleDrawObjectTransform::selectionSettled(QWidget* context, QPointF globalPoint, const QString& filePathName,
                                                     PdfViewerController& controller) {
  showSelectionToolbarIfNeeded(context, globalPoint, filePathName, controller);
}

// Reports real changes only, so setting the same state again is harmless.
void ToolSingleDrawObjectTransform::setTransformState(SingleObjectTransformState state) {
  if (state == transformState) return;
  transformState = state;
  transformStateChanged();
}

// A cancelled gesture stores nothing and drops the selection altogether.
void ToolSingleDrawObjectTransform::pointerCancel(const DrawingPointerEvent&) {
  removeToolbar();
  clearSelectedObject();
  setTransformState(SingleObjectTransformState::none);
}

// Growth of the frame since the resize began: from 200 to 300 wide gives 1.5. In other states, or
// with a start width of zero, it is 1, so a plain drag stores the old size.
double ToolSingleDrawObjectTransform::resizeRatio() const {
  if (transformState == SingleObjectTransformState::resizingDrawObject && startWidth > 0)
    return selectionWidth / startWidth;
  return 1;
}

// Text is scaled by the factor itself, while other painters get a target size worked out from the
// record. That size comes from the unchanged record, so repeated calls do not multiply up.
void ToolSingleDrawObjectTransform::updateTempPainterScale(double factor) {
  if (auto* text = dynamic_cast<CanvasTextPainter*>(tempPainter.get())) {
    text->setScale(factor);
    return;
  }
  if (tempPainter) {
    const TextOrPictureInfo& record = selectedObjectCopy->textOrPictureInfo;
    tempPainter->setSize(QSizeF(record.width * factor, record.height * factor));
  }
}

namespace {

StyledCharacterList scaleStyledCharacters(const StyledCharacterList& characters, double scale) {
  StyledCharacterList scaled;
  scaled.reserve(characters.size());
  for (const StyledCharacter& character : characters) {
    TextStyle style = character.style;
    // An unset size is filled in before scaling, so each character leaves here with an explicit
    // one.
    style.fontSize = style.fontSize.value_or(fontSizeWhenUnset) * scale;
    scaled.push_back(character.copyWith(style));
  }
  return scaled;
}

}  // namespace

// Stores the dragged or resized geometry and selects the stored object again. It returns without
// storing if the object is not editable or its centre lies on no page.
QCoro::Task<void> ToolSingleDrawObjectTransform::applySelectionTransformAsync(
    QString filePathName, std::shared_ptr<PdfViewerController> controller) {
  const auto self = shared_from_this();
  if (!selectedObjectCopy || !selectionCenter || !controller || !commandManager) co_return;
  if (!_ensureSelectedObjectEditable(*controller)) co_return;
  const std::optional<QPointF> global = controller->documentToGlobal(*selectionCenter);
  if (!global) co_return;
  // The page is looked up from the object's centre, not from the pointer, so grabbing an object by
  // its edge does not affect which page it lands on.
  const PointInPdf target = getPointInPdf(*global, *controller);
  // Dropped beside every page: nothing is stored, so the frame goes back to
  // where the object still is.
  if (target.pageNumber == 0) {
    selectStoredObjectAgain(selectedObjectCopy->textOrPictureInfo.id, filePathName, *controller);
    co_return;
  }
  const bool isTransform = transformState == SingleObjectTransformState::resizingDrawObject ||
                           transformState == SingleObjectTransformState::draggingDrawObjectOrEditing;
  // Size, ratio and record are copied before the wait, because selecting the stored object again
  // resets the frame and replaces the copy.
  const double keptWidth = selectionWidth;
  const double keptHeight = selectionHeight;
  const double ratio = resizeRatio();
  const TextOrPictureInfo record = selectedObjectCopy->textOrPictureInfo;
  // Left empty unless text was really rescaled, so a move or a scale within 0.0001 of 1 passes no
  // new characters.
  std::optional<StyledCharacterList> chars;
  if (record.type == EDrawType::text && std::abs(textScale - 1) > 0.0001)
    chars = scaleStyledCharacters(record.combineChars, textScale);
  textScale = 1;
  // The order of arguments matters: height comes before the point and width last. A record of 100
  // by 40 at ratio 1.5 is passed as height 60 and width 150.
  const bool stored = co_await commandManager->commandUpdateDrawObjectTransformAsync(
      record.id, record.filePathName, target.pageNumber, chars, record.height * ratio, target.point.x(),
      target.point.y(), selectionRotation, record.width * ratio);
  // The object is read back so that the frame and the copy show what is stored. If its id is no
  // longer found there is nothing to frame.
  if (!selectStoredObjectAgain(record.id, filePathName, *controller)) co_return;
  // A frame kept at the dragged size would show a size the store refused.
  if (!isTransform || !stored) co_return;
  // Start and current size are set together, which keeps the frame as the user left it and its
  // ratio at 1.
  selectionWidth = startWidth = keptWidth;
  selectionHeight = startHeight = keptHeight;
}

// Finds the object by id, since the stored object may be a new instance after an update. Without a
// match the present selection is kept and false is returned.
bool ToolSingleDrawObjectTransform::selectStoredObjectAgain(const QString& id, const QString& filePathName,
                                                            PdfViewerController& controller) {
  for (const auto& object : drawObjectController->getDocumentDrawInfo(filePathName)) {
    if (object->textOrPictureInfo.id != id) continue;
    selectObject(object, documentController ? documentController->currentStudySet() : StudySet{}, controller);
    return true;
  }
  return false;
}

void ToolSingleDrawObjectTransform::draw(QPainter& canvas, const QRectF&, const PageInfo& page, const QString&,
                                         PdfViewerController& controller, int, bool invertCanvasColors, bool) const {
  if (transformState == SingleObjectTransformState::textEditing || !selectedObjectCopy) return;
  // draw is handed one page at a time and paints only for the object's own page. That number stays
  // the same during a drag, so an object pulled onto another page is still painted along with its
  // first one.
  if (storedPageNumberOf(page) != selectionPageNumber) return;
  drawSelectedObjectTransforming(canvas, invertCanvasColors, controller.currentZoom());
}

void ToolSingleDrawObjectTransform::drawSelectedObjectTransforming(QPainter& canvas, bool invertCanvasColors,
                                                                   double zoom) const {
  if (!selectionCenter || !selectedObjectCopy) return;
  const TextOrPictureInfo& record = selectedObjectCopy->textOrPictureInfo;
  const double ratio = resizeRatio();
  const QSizeF drawSize(record.width * ratio, record.height * ratio);
  if (tempPainter) {
    // Text follows textScale and other content the frame's ratio, so the painter type decides
    // which of them is applied.
    if (auto* text = dynamic_cast<CanvasTextPainter*>(tempPainter.get())) {
      text->setScale(textScale);
      text->setInvertCanvasColors(invertCanvasColors);
    } else {
      tempPainter->setSize(drawSize);
    }
    canvas.save();
    // The origin moves to the centre so that the turn happens about it, and painting starts half a
    // size back: content of 100 by 40 begins at (-50,-20).
    canvas.translate(*selectionCenter);
    canvas.rotate(selectionRotation * 180 / M_PI);
    tempPainter->paint(canvas, QPointF(-drawSize.width() / 2, -drawSize.height() / 2));
    canvas.restore();
  }
  // Drawn after restore, because the helper receives the rotation itself and would otherwise turn
  // the handles twice.
  DrawObjectTransformHelpers::drawSelectionHandles(canvas, selectionFrame(), selectionRotation, zoom);
}

// After undo or redo the copied record may no longer match the stored one, so the selection is
// dropped. Text being edited is left alone, and without a viewer the selection stays.
void ToolSingleDrawObjectTransform::handleUndoRedoRevision() {
  if (transformState == SingleObjectTransformState::textEditing || !selectedObject) return;
  removeToolbar();
  const auto viewer = findSelectionPdfViewerController(selectedObject->textOrPictureInfo.filePathName);
  if (!viewer) return;
  clearSelectedObject(viewer.get());
  viewer->pdfDrawRefresh();
}
