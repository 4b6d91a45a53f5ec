/*
 * Edits a selected text box in place, in an overlay laid over the page. A tap on the selection
 * stores pending changes, works out the box on screen and opens the overlay with its own editor
 * controller. When the overlay closes, its callback reads the result, removes the overlay, stores
 * or deletes the text box and clears the selection. The member _textEditorController marks the
 * editor that is current, so a late close from any other one is ignored.
 */
#include "pages/study/state_machine/tool_lasso.h"

#include "controllers/document_layer_controller.h"
#include "controllers/text_style_preference_controller.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "pages/study/state_machine/text_box_edit.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "toolkit/async/detach.h"

#include <algorithm>
#include <cmath>

namespace {

}  // namespace

// Strokes or tapes in the selection, a second object, or a picture as the only object all give
// null.
std::shared_ptr<TextOrPictureEx> ToolLasso::_getSingleSelectedTextObject(const LassoToolData& data) const {
  const LassoDrawObject& selection = data.selection;
  if (!selection.drawPaths.empty() || !selection.tapes.empty() || selection.textOrPictures.size() != 1) return nullptr;
  const auto& object = selection.textOrPictures.front();
  return object->textOrPictureInfo.type == EDrawType::text ? object : nullptr;
}

// The entry is cleared as soon as the overlay is hidden, so this turns false before the widget is
// deleted.
bool ToolLasso::isTextEditing() const { return !_textEditingEntry.isNull(); }

TextEditorOverlay* ToolLasso::textEditor() const { return _textEditingEntry.data(); }

// False means that no editor opened because the selection isn't a single text, its layer is locked
// or its centre has no place on screen. True doesn't prove that one opened: it also comes back
// when the save fails or the context is gone.
QCoro::Task<bool> ToolLasso::_tryEnterSelectedTextEditing(QPointer<QWidget> context, QPointF tap, QString filePathName,
                                                          PdfViewerController* controller, int viewportIndex) {
  auto self = shared_from_this();
  LassoToolData* data = _data(viewportIndex);
  // A move made before the tap is stored first, as its own step.
  if (!data || !co_await _saveDirtySelection(data) || !context) co_return true;
  data = _data(viewportIndex);
  const auto text = data ? _getSingleSelectedTextObject(*data) : nullptr;
  if (!text) co_return false;
  const TextOrPictureInfo record = text->textOrPictureInfo;
  if (_layerController && _layerController->isLayerLocked(record.layerId)) {
    // Called for its notice; the locked layer has already settled the outcome.
    _ensureSelectedObjectsEditable(*data);
    co_return false;
  }
  const auto centre = controller->documentToGlobal(
      controller->defaultToDocument(QPointF(record.offsetX, record.offsetY), int(record.pageNumber)));
  if (!centre) co_return false;
  const double zoom = controller->currentZoom();
  // Corner of the box as if it weren't rotated, in screen units: centre (200, 100), size 80 by 40
  // and zoom 2 give (120, 60).
  const QPointF topLeft = *centre - QPointF(record.width * zoom / 2, record.height * zoom / 2);
  // Turns the tap back around the centre by the box's angle, so it can be measured from the
  // upright corner. A tap on the centre of the box above gives (80, 40) at any angle.
  const QPointF local = DrawObjectTransformHelpers::rotatePoint(tap, *centre, -record.radian) - topLeft;
  // Set only after all the early exits, so a refused tap doesn't leave the tool in the editing
  // state.
  data->state = LassoState::textEditing;
  data->activeHandle.reset();
  _hideToolbar();
  _showTextEditingOverlay(*context, record, topLeft, local, zoom, filePathName, controller, viewportIndex);
  _repaint(*controller);
  co_return true;
}

void ToolLasso::_showTextEditingOverlay(QWidget& context, const TextOrPictureInfo& record, QPointF topLeft,
                                        QPointF local, double zoom, const QString& filePathName,
                                        PdfViewerController* controller, int viewportIndex) {
  // An editor still open is removed without storing its text; there is one overlay at a time.
  _hideTextEditingView();
  const auto preferences = TextStylePreferenceController::ensureRegistered();
  auto editor = std::make_shared<TextEditorController>(preferences->preferredStyle());
  _textEditorController = editor;
  std::weak_ptr<ToolLasso> weak = shared_from_this();
  // The record is captured by value, so the result is later compared with the text as it was on
  // opening.
  const auto onClose = [weak, weakEditor = std::weak_ptr(editor), record, filePathName, controller, viewportIndex] {
    const auto self = weak.lock();
    const auto editor = weakEditor.lock();
    // Hiding the view empties _textEditorController, so a second close of the same editor stops
    // here and the text is stored once.
    if (!self || !editor || self->_textEditorController != editor) return;
    // Read before the view is hidden, because hiding disposes the editor.
    const StyledCharacterList characters = editor->characters();
    const std::optional<QSizeF> size = editor->editedSize();
    self->_hideTextEditingView();
    self->_finishTextEditing(record, characters, size, filePathName, controller, viewportIndex);
  };
  // A style chosen in the editor is also kept as a preference, which the next editor takes its
  // starting style from.
  const auto onStyleChosen = [preferences](const std::set<ExplicitTextStyleProperty>& properties, const TextStyle& style) {
    preferences->applyExplicitChange(properties, {}, style);
  };
  _textEditingEntry = new TextEditorOverlay(
      context, editor,
      {.topLeft = topLeft, .characters = record.eachChars, .size = QSizeF(record.width, record.height), .zoom = zoom,
       .rotationRadians = record.radian, .initialLocalPos = local, .onClose = onClose, .onStyleChosen = onStyleChosen});
}

// Emptied text deletes the box, changed text updates it and unchanged text stores nothing. Without
// a size, or when the layer is locked by now, the result is dropped. The commands run detached, so
// the selection is cleared without waiting for them.
void ToolLasso::_finishTextEditing(const TextOrPictureInfo& record, const StyledCharacterList& characters,
                                   std::optional<QSizeF> size, const QString& filePathName,
                                   PdfViewerController* controller, int viewportIndex) {
  LassoToolData* data = _data(viewportIndex);
  const bool layerLocked = _layerController && _layerController->isLayerLocked(record.layerId);
  if (layerLocked && data) _ensureSelectedObjectsEditable(*data);
  if (size && !layerLocked && _commandManager) {
    if (characters.empty()) {
      tk::detach(_commandManager->commandDeletePictureOrTextAsync(filePathName, record.id),
                 QStringLiteral("deleting an emptied text box"));
    } else if (isTextBoxEdited(characters, *size, record)) {
      tk::detach(_commandManager->commandUpdateDrawObjectTextAsync(characters, record.id, filePathName, size->height(),
                                                                  size->width()),
                 QStringLiteral("storing an edited text box"));
    }
  }
  if (data) {
    data->state = LassoState::none;
    _clearSelection(*data);
  }
  if (controller->isReady()) _repaint(*controller);
}

// Ends editing through the overlay's own close; _hideTextEditingView alone would drop the text.
void ToolLasso::_commitTextEditing() {
  if (_textEditingEntry) _textEditingEntry->close();
}

void ToolLasso::_hideTextEditingView() {
  if (_textEditingEntry) {
    _textEditingEntry->hide();
    // Deferred because the overlay's own close callback leads here, and the widget must outlive
    // that call.
    _textEditingEntry->deleteLater();
  }
  _textEditingEntry.clear();
  // The member is emptied before disposal, so a close callback set off by dispose() no longer
  // finds its editor current and returns.
  const auto editor = std::move(_textEditorController);
  _textEditorController.reset();
  if (editor) editor->dispose();
}
