// Text boxes typed in place on the canvas, edits of a selected one, and
// pictures inserted where the picture tool taps.
#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/text_style_preference_controller.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/canvas/infinite_canvas_pointer_dispatcher.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/image_editor_dialog.h"
#include "pages/study/image_editor_session.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "pages/study/state_machine/text_box_edit.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "pages/study/state_machine/tool_add_picture.h"
#include "toolkit/async/detach.h"
#include "utils/drawing_input_policy.h"
#include "utils/drawing_unit_converter.h"
#include "pages/command/picture_insert_helper.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace {

// 200 points wide, 24 points high without a size.
constexpr double kNewTextWidth = 70.55555555555556;
// At 72 points to 25.4 mm, 24 points are 24 × 25.4 / 72 = 8.4667 mm; the two widths follow the
// same conversion.
constexpr double kNewTextHeight = 8.466666666666665;
// 80 points.
constexpr double kMinimumTextWidth = 28.22222222222222;

// The preferred style, its size in canvas millimetres.
TextStyle canvasTextStyle() {
  // The size is converted on a local copy, so the stored preference stays in points. A style
  // without a size is returned without one, and callers must supply their own fallback.
  TextStyle style = TextStylePreferenceController::ensureRegistered()->preferredStyle();
  if (style.fontSize) style.fontSize = DrawingUnitConverter::textPointsToCanvasMillimeters(*style.fontSize);
  return style;
}

}  // namespace

// Null while no editor is open, since hiding the overlay clears the pointer at once.
TextEditorOverlay* InfiniteCanvasView::textEditor() const { return _textEditingOverlay.data(); }

// Opens the one in-place editor, for new and existing boxes alike. The corner is in global
// coordinates, while the size and font sizes are in canvas units, scaled by the zoom. The finish
// callback receives the typed characters and the edited size, if there is one, after the overlay
// has gone.
void InfiniteCanvasView::_showCanvasTextEditor(QPointF topLeft, const StyledCharacterList& characters, QSizeF size,
                                               double rotation, std::optional<QPointF> caret,
                                               std::function<void(StyledCharacterList, std::optional<QSizeF>)> finish) {
  // An editor still open is dropped without its finish callback, so its text is not stored from
  // here. The repaint is left to the end of this method.
  _hideTextEditingOverlay(false);
  auto editor = std::make_shared<TextEditorController>(canvasTextStyle());
  _textEditorController = editor;
  QPointer<InfiniteCanvasView> self(this);
  // The closure holds the controller weakly, so it does not keep an editor alive that the view has
  // already let go.
  const auto onClose = [self, weakEditor = std::weak_ptr(editor), finish = std::move(finish)] {
    const auto editor = weakEditor.lock();
    // Only the editor the view currently holds may finish; a late close from a replaced or hidden
    // one is ignored.
    if (!self || !editor || self->_textEditorController != editor) return;
    // Text and size are read before hiding, because hiding disposes the controller. The callback
    // runs last, when the view is free to open another editor.
    const StyledCharacterList typed = editor->characters();
    const std::optional<QSizeF> edited = editor->editedSize();
    self->_hideTextEditingOverlay();
    finish(typed, edited);
  };
  const auto onStyleChosen = [](const std::set<ExplicitTextStyleProperty>& properties, const TextStyle& style) {
    // The choices become the style of the next text boxes, in points.
    TextStylePreferenceController::ensureRegistered()->applyExplicitChange(
        properties, DrawingUnitConverter::canvasMillimetersToTextPoints, style);
  };
  _textEditingOverlay = new TextEditorOverlay(
      *this, editor,
      {.topLeft = topLeft, .characters = characters, .size = size, .zoom = _effectiveCanvasDisplayScale(),
       .rotationRadians = rotation, .initialLocalPos = caret, .onClose = onClose, .onStyleChosen = onStyleChosen,
       .minResizeWidth = kMinimumTextWidth,
       .fontSizeToDisplay = [](double mm) { return std::optional(DrawingUnitConverter::canvasMillimetersToTextPoints(mm)); },
       .fontSizeFromDisplay = [](double pt) { return std::optional(DrawingUnitConverter::textPointsToCanvasMillimeters(pt)); }});
  _textEditingOverlay->show();
  _textEditingOverlay->raise();
  _repaint();
}

// Opens an empty editor at the tapped spot, provided a writable layer exists and the tap maps to
// the canvas. Nothing is stored until the editor closes.
void InfiniteCanvasView::_handleCanvasTextTap(QPointF global) {
  const auto layer = _requireWritableLayerId();
  const auto point = _globalToCanvas(global);
  if (!layer || !point) return;
  const TextStyle style = canvasTextStyle();
  // The new box is as high as the preferred font size, already in millimetres, and uses the
  // constant only when the style has none.
  const QSizeF size(kNewTextWidth, style.fontSize.value_or(kNewTextHeight));
  QPointer<InfiniteCanvasView> self(this);
  // Point and layer are captured at tap time, so changing the layer or moving the view while
  // typing does not alter where the text goes. Closing without text or without an edited size
  // stores nothing.
  _showCanvasTextEditor(global, {}, size, 0, std::nullopt,
                        [self, point = *point, layer = *layer](StyledCharacterList typed, std::optional<QSizeF> edited) {
                          // The offer made beside the new box goes with it.
                          if (self) self->_hidePasteToolbar();
                          if (self && !typed.empty() && edited)
                            tk::detach(self->_insertCanvasTextAsync(point, typed, layer, *edited),
                                       QStringLiteral("adding a canvas text box"));
                        });
}

// The tapped point is the box's top-left corner.
QCoro::Task<void> InfiniteCanvasView::_insertCanvasTextAsync(QPointF point, StyledCharacterList characters,
                                                             QString layerId, QSizeF size) {
  QPointer<InfiniteCanvasView> self(this);
  if (!_commandManager) co_return;
  // Records keep the centre of a box, so half the size is added to the corner: a 70 by 8 box at
  // (10, 20) is stored with offsets (45, 24).
  const TextOrPictureInfo record = TextOrPictureInfo::fromChars(
      characters, {.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .studySetId = _studySetId(),
                   .filePathName = _params.filePathName, .layerId = layerId, .pageNumber = 1,
                   .offsetX = point.x() + size.width() / 2, .offsetY = point.y() + size.height() / 2,
                   .width = size.width(), .height = size.height(), .positionType = EPositionType::canvas});
  // The layer controller is copied before the wait, so that a failure can be reported without
  // reading the view's members afterwards.
  const auto layers = _layerController;
  if (!co_await _commandManager->commandAddPictureOrTextAsync(record) && layers)
    layers->showInteractionHint(textSaveFailedMessage);
}

// Returns the object only when it is the whole selection: a selected path, tape or second object
// gives null. Everything other than a picture counts as text.
std::shared_ptr<TextOrPictureEx> InfiniteCanvasView::_getSingleSelectedTextObject() const {
  const auto& s = _interaction;
  if (!s._tempSelectedPaths.empty() || !s.tempSelectedTapes.empty() || s.tempSelectedObjects.size() != 1) return nullptr;
  const auto& object = s.tempSelectedObjects.front();
  return object->textOrPictureInfo.type == EDrawType::picture ? nullptr : object;
}

// Selection handles take precedence: a tap on one is not a tap on the text, even inside the box.
// The hit test uses the record's oriented box, so rotation counts.
bool InfiniteCanvasView::_isTapOnCurrentlySelectedText(QPointF global) const {
  const auto text = _getSingleSelectedTextObject();
  const auto point = _globalToCanvas(global);
  return text && point && !_getSelectionHandleAtCanvasPoint(*point) &&
         _isPointInCanvasObjectObb(*point, text->textOrPictureInfo);
}

QCoro::Task<void> InfiniteCanvasView::_openSelectedCanvasTextEditor(QPointF global) {
  QPointer<InfiniteCanvasView> self(this);
  // Pending changes to the selection are saved first. The wait can change the selection or end the
  // view, which is why the selected text is read only afterwards.
  if (!co_await _saveDirtySelection() || !self) co_return;
  const auto text = _getSingleSelectedTextObject();
  if (!text) co_return;
  // This copy is the state before editing; on closing, the result is compared with it to decide
  // whether anything needs storing.
  const TextOrPictureInfo record = text->textOrPictureInfo;
  if (_layerController && _layerController->isLayerLocked(record.layerId)) {
    _layerController->showCurrentLayerLockedMessage();
    co_return;
  }
  // The inverse of the step for new boxes: a centre of (45, 24) with size 70 by 8 gives the corner
  // (10, 20).
  const QPointF corner(record.offsetX - record.width / 2, record.offsetY - record.height / 2);
  const auto globalCorner = _canvasToGlobal(corner);
  if (!globalCorner) {
    _clearSelection();
    co_return;
  }
  // The tap is turned back by the box's angle around the corner and then measured from it, giving
  // the caret position in the editor's unrotated coordinates.
  const QPointF caret = DrawObjectTransformHelpers::rotatePoint(global, *globalCorner, -record.radian) - *globalCorner;
  _hideSelectionToolbar();
  _editedCanvasTextId = record.id;
  _showCanvasTextEditor(*globalCorner, record.eachChars, QSizeF(record.width, record.height), record.radian, caret,
                        [self, record](StyledCharacterList typed, std::optional<QSizeF> edited) {
                          if (!self) return;
                          self->_editedCanvasTextId.reset();
                          // No edited size means there is nothing to store; the selection toolbar,
                          // hidden on opening, is brought back instead.
                          if (!edited) {
                            self->_refreshSelectionToolbarIfNeeded();
                            self->_repaint();
                            return;
                          }
                          tk::detach(self->_applyCanvasTextEditAsync(typed, *edited, record),
                                     QStringLiteral("storing a canvas text box"));
                        });
}

// Emptying a text box deletes it.
QCoro::Task<void> InfiniteCanvasView::_applyCanvasTextEditAsync(StyledCharacterList characters, QSizeF size,
                                                                TextOrPictureInfo record) {
  QPointer<InfiniteCanvasView> self(this);
  if (!_commandManager) co_return;
  // The lock is tested again because the layer may have been locked while the editor was open. The
  // typed text is then not stored.
  if (_layerController && _layerController->isLayerLocked(record.layerId)) {
    _layerController->showCurrentLayerLockedMessage();
    _refreshSelectionToolbarIfNeeded();
    _repaint();
    co_return;
  }
  if (characters.empty()) {
    _hideSelectionToolbar();
    // The selection is reset only after a successful deletion; if it fails, the box stays
    // selected.
    if (co_await _commandManager->commandDeletePictureOrTextAsync(_params.filePathName, record.id) && self)
      _resetSelection();
    co_return;
  }
  // An unchanged box issues no command. Unchanged, stored or failed, the flow goes on to select
  // the box again.
  if (isTextBoxEdited(characters, size, record) &&
      !co_await _commandManager->commandUpdateDrawObjectTextAsync(characters, record.id, _params.filePathName,
                                                                  size.height(), size.width())) {
    if (self && _layerController) _layerController->showInteractionHint(textSaveFailedMessage);
  }
  if (!self) co_return;
  // The record may have vanished during the wait, and selecting its id would then point at
  // nothing.
  if (!_drawObjectController || !_drawObjectController->getDrawInfo(_params.filePathName, record.id)) {
    _resetSelection();
    co_return;
  }
  auto& s = _interaction;
  // The other kinds of selection are emptied so that the edited box is the only one selected
  // before the refresh.
  s.tempSelectedPathIds.clear();
  s.tempSelectedTapeIds.clear();
  s.tempSelectedGlyphIds.clear();
  s.tempSelectedObjectIds = {record.id};
  _refreshTempSelection();
  _repaint();
}

void InfiniteCanvasView::_hideTextEditingOverlay(bool repaint) {
  if (_textEditingOverlay) {
    _textEditingOverlay->hide();
    // Deletion is deferred because this method also runs from the overlay's own close callback,
    // where deleting it at once would destroy the object still executing.
    _textEditingOverlay->deleteLater();
  }
  _textEditingOverlay.clear();
  _editedCanvasTextId.reset();
  // The field is emptied before disposal, so a close callback fired by it no longer matches the
  // current editor and returns early.
  if (const auto editor = std::exchange(_textEditorController, nullptr)) editor->dispose();
  if (repaint) _repaint();
}

// Picks a file, runs the image editor on it and inserts the result at the tapped point. Returns
// true only when a record was stored; cancelling either dialog gives false without a message.
QCoro::Task<bool> InfiniteCanvasView::_handleCanvasPictureTapAsync(QPointF global) {
  QPointer<InfiniteCanvasView> self(this);
  if (_isHandlingPictureTap) co_return false;
  const auto layer = _requireWritableLayerId();
  const auto point = _globalToCanvas(global);
  if (!layer || !point || !_commandManager || !_documentController) co_return false;
  // Set before the dialogs open and held through the insertion, so another tap in the meantime
  // returns at once. Each path on which the view survives must clear it again.
  _isHandlingPictureTap = true;
  const auto picked = ToolAddPicture::pickImageFileWithDialog(this);
  // The view can be destroyed while a dialog is open, so it is checked before the second dialog
  // and again after it.
  const auto edited = picked && self ? ImageEditorDialog::edit(this, *picked) : std::nullopt;
  if (!self) {
    // The edited image is a temporary file owned by this method, so it is deleted even when the
    // view is gone.
    if (edited) ImageEditorSession::deleteTemporaryFile(*edited);
    co_return false;
  }
  bool inserted = false;
  if (edited) {
    // The edited file's bytes are stored as they are.
    QFile file(*edited);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const auto commands = _commandManager;
    const auto record = co_await PictureInsertHelper::insertImageBytesAsync(
        commands, _documentController->currentStudySet(), {.data = bytes, .keepBytes = true},
        {.filePathName = _params.filePathName, .layerId = *layer, .point = *point,
         .positionType = EPositionType::canvas});
    // The bytes are already in memory, so the file can go whether or not the insertion succeeded.
    // This comes before the view check so that no exit leaves it behind.
    ImageEditorSession::deleteTemporaryFile(*edited);
    if (!self) co_return false;
    inserted = record.has_value();
    if (!record && _layerController) _layerController->showInteractionHint(pictureSaveFailedMessage);
  }
  _isHandlingPictureTap = false;
  co_return inserted;
}

// Begins a timed hold on a locked object and returns true only if one lies under the pointer. Any
// earlier hold is cancelled first, even when the new press does not qualify.
bool InfiniteCanvasView::_startLockedPicturePress(const DrawingPointerEvent& down) {
  _cancelLockedPicturePress();
  if (!DrawingInputPolicy::shouldStartLockedPicturePress(down)) return false;
  const auto point = _globalToCanvas(down.globalPosition);
  const auto object = point ? _getSingleCanvasObjectAtPoint(*point, true) : nullptr;
  if (!object || !object->textOrPictureInfo.isLocked) return false;
  // The event, the id and the running timer belong together: they are set here as a group and
  // cleared as a group on cancelling.
  _lockedPictureDownEvent = down;
  _lockedPictureId = object->textOrPictureInfo.id;
  _lockedPictureTimer.start(lockedPictureHoldMs);
  return true;
}

void InfiniteCanvasView::_cancelLockedPicturePress() {
  _lockedPictureTimer.stop();
  _lockedPictureDownEvent.reset();
  _lockedPictureId.reset();
}

// Makes the held object the sole selection, despite its lock, and ends the hold.
void InfiniteCanvasView::_selectLockedPicture() {
  // The id is copied first, since cancelling the press resets the field.
  const auto id = _lockedPictureId;
  _cancelLockedPicturePress();
  if (_isDisposed || !id) return;
  // The hold kept only an id, so the object is looked up again; if it has since been removed or is
  // no longer listed, the existing selection stays untouched.
  const TextOrPictureExList objects = _getCanvasDrawObjects();
  const auto found = std::find_if(objects.begin(), objects.end(),
                                  [&](const auto& object) { return object->textOrPictureInfo.id == *id; });
  if (found == objects.end()) return;
  _clearSelection();
  if (_params.pointerDispatcher) _params.pointerDispatcher->clearMindMapSelection();
  const TextOrPictureInfo& record = (*found)->textOrPictureInfo;
  _interaction.tempSelectedObjectIds = {record.id};
  // The frame is set from the record's centre, size and angle, so a rotated picture gets a
  // matching outline.
  _setSingleElementSelectionVisualState({record.offsetX, record.offsetY}, QSizeF(record.width, record.height),
                                        record.radian);
  _refreshTempSelection(true, true);
  _repaint();
}
