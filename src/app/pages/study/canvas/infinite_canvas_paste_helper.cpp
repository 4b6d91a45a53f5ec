/*
 * Adds what the clipboard holds to a canvas at a given point. pasteAtCanvasPositionAsync() settles
 * the file, study set and layer as a Target, then takes the first source that has something: the
 * preferred system payload, the clipboard's object payload, or plain system text.
 * _pastePayloadAsync() converts a payload to canvas coordinates and sends images, text and other
 * items along separate routes, which lead to the command manager. The result is false when nothing
 * was there to add.
 */
#include "pages/study/canvas/infinite_canvas_paste_helper.h"

#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/text_style_preference_controller.h"
#include "pages/command/command_add_draw_path.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/state_machine/paste_command_group.h"
#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_coordinate_converter.h"
#include "utils/clipboard/clipboard_draw_object_payload.h"
#include "utils/clipboard/clipboard_draw_path_payload.h"
#include "utils/clipboard/clipboard_image_payload.h"
#include "utils/clipboard/clipboard_payload_factory.h"
#include "utils/clipboard/clipboard_selection_payload.h"
#include "utils/clipboard/clipboard_text_payload.h"
#include "utils/drawing_unit_converter.h"
#include "utils/shifted_stroke_geometry.h"
#include "utils/pdf_ex_paragraph.h"
#include "pages/command/picture_insert_helper.h"

#include <QUuid>

#include <cmath>

namespace {

// Where canvas millimetres lie in the scene the canvas paints.
const QPointF kSceneOrigin(InfiniteCanvasController::sceneOffset, InfiniteCanvasController::sceneOffset);

}  // namespace

InfiniteCanvasPasteHelper::InfiniteCanvasPasteHelper()
    : _documentController(registeredController<DocumentController>()),
      _layerController(registeredController<DocumentLayerController>()),
      _commandManager(registeredController<CommandManager>()) {}

std::shared_ptr<const ClipboardDrawObjectPayload> InfiniteCanvasPasteHelper::buildDrawObjectPayload(
    const TextOrPictureInfo& object, std::optional<QByteArray> pictureBytes) {
  return std::make_shared<ClipboardDrawObjectPayload>(object.copyWith(), std::move(pictureBytes));
}

void InfiniteCanvasPasteHelper::_hint(const QString& message) const {
  if (_layerController) _layerController->showInteractionHint(message);
}

QCoro::Task<bool> InfiniteCanvasPasteHelper::pasteAtCanvasPositionAsync(QPointF point, QString filePathName) {
  // Tested here for the whole paste: the private steps use the document controller and command
  // manager without asking again.
  if (!_documentController || !_layerController || !_commandManager) co_return false;
  const auto layerId = _layerController->requireWritableLayerId(filePathName);
  if (!layerId) co_return false;
  // Filled before the first await, so the layer and study set ids are those of the moment the
  // paste was asked for, whatever is selected while the clipboard is read.
  Target target{filePathName, _documentController->currentStudySet().id, *layerId, point};
  auto payload = co_await Clipboard::readPreferredSystemPayloadAsync();
  if (!payload) payload = Clipboard::objectPayload();
  // Once a payload is found its result stands; a paste that fails does not go on to the plain
  // text.
  if (payload) co_return co_await _pastePayloadAsync(payload, std::move(target));
  const auto text = co_await Clipboard::readSystemTextAsync();
  if (!text || text->trimmed().isEmpty()) co_return false;
  co_return co_await _addTextObjectAsync(*text, std::move(target));
}

QCoro::Task<bool> InfiniteCanvasPasteHelper::_pastePayloadAsync(std::shared_ptr<const ClipboardPayload> payload,
                                                                Target target) {
  // Converted before the kind is looked at, so the routes below can take positions as canvas ones.
  payload = ClipboardCoordinateConverter::convert(payload, EPositionType::canvas);
  if (const auto* image = dynamic_cast<const ClipboardImagePayload*>(payload.get())) {
    // A system image is asked for at 200 points across, others at 100.
    const auto record = co_await PictureInsertHelper::insertImageBytesAsync(
        _commandManager, _documentController->currentStudySet(),
        {.data = image->bytes, .keepBytes = true, .preferredExtension = image->extension},
        {.filePathName = target.filePathName, .layerId = target.layerId, .point = target.point,
         .positionType = EPositionType::canvas, .targetWidthPoints = image->isFromSystem ? 200.0 : 100.0});
    co_return record.has_value();
  }
  if (const auto* text = dynamic_cast<const ClipboardTextPayload*>(payload.get()))
    co_return co_await _addTextObjectAsync(text->text, std::move(target));
  const paste_item_clones::Placement at{.studySetId = target.studySetId, .filePathName = target.filePathName,
                                        .layerId = target.layerId, .pageNumber = 1,
                                        .positionType = EPositionType::canvas, .keepsGlyphGroups = true};
  // Offsets are taken from the paste point: (5, -3) around (100, 50) lands at (105, 47). The same
  // mapping serves for both arguments of build().
  const auto around = [&](QPointF offset) { return target.point + offset; };
  PasteCommandGroup group = PasteCommandGroup::build(*payload, at, around, around, target.point);
  // Told before the test for an empty group, so that a paste of nothing but pictures without bytes
  // still explains why nothing appears.
  if (group.picturesWithoutBytes > 0) _hint(PasteCommandGroup::pictureWithoutBytesMessage);
  if (group.commands.empty()) co_return false;
  // Has to come before the next line, which moves the commands out of the group and hands the
  // strokes over to be added.
  _reuseSourceGeometry(*payload, group);
  co_return co_await _commandManager->excuteAllActionAsync(std::move(group.commands));
}

void InfiniteCanvasPasteHelper::_reuseSourceGeometry(const ClipboardPayload& payload, const PasteCommandGroup& group) {
  // Stays null for payloads without strokes, which have no geometry to pass on.
  const std::vector<DrawPath>* sources = nullptr;
  if (const auto* selection = dynamic_cast<const ClipboardSelectionPayload*>(&payload)) sources = &selection->drawPaths;
  if (const auto* strokes = dynamic_cast<const ClipboardDrawPathPayload*>(&payload)) sources = &strokes->drawPaths;
  if (!sources) return;
  // The clones are in the order of their sources.
  for (const auto& command : group.commands) {
    const auto add = std::dynamic_pointer_cast<CommandAddDrawPath>(command);
    // add is null for commands of other kinds and the loop then does nothing. Source i belongs to
    // clone i, and the loop ends with the shorter list.
    for (std::size_t i = 0; add && i < sources->size() && i < add->paths.size(); ++i)
      shifted_stroke_geometry::reuse((*sources)[i], *add->paths[i], kSceneOrigin);
  }
}

QSizeF InfiniteCanvasPasteHelper::_measurePastedTextSize(const StyledCharacterList& characters) {
  // Laid out at the greatest width, where long text wraps. Short text then gets a box of its
  // natural width, and neither side falls below its minimum.
  const PdfExParagraph paragraph(characters, pastedTextMaximumWidth, false);
  return {std::max(pastedTextMinimumWidth, paragraph.naturalWidth()),
          std::max(pastedTextMinimumHeight, paragraph.height())};
}

// A text box centred on the point, in the preferred style at its size in
// millimetres.
QCoro::Task<bool> InfiniteCanvasPasteHelper::_addTextObjectAsync(QString text, Target target) {
  // Cut before the characters are built and measured, so that the box fits the text that is kept.
  // QString counts UTF-16 units, so a character outside the basic plane counts as two.
  if (text.size() > pastedTextMaximumLength) {
    text.truncate(pastedTextMaximumLength);
    _hint(textCutMessage);
  }
  TextStyle style = TextStylePreferenceController::ensureRegistered()->preferredStyle();
  // The preferred size is in points while the box is measured in millimetres, so it is converted
  // before layout. A style without a size is left as it is.
  if (style.fontSize) style.fontSize = DrawingUnitConverter::textPointsToCanvasMillimeters(*style.fontSize);
  const StyledCharacterList characters = ClipboardPayloadFactory::buildCharsFromPlainText(text, style);
  if (characters.empty()) co_return false;
  const QSizeF size = _measurePastedTextSize(characters);
  // The point goes in unshifted because a text box's offset is its centre, as CanvasContentPainter
  // paints it. A new id keeps each paste a separate object.
  co_return co_await _commandManager->commandAddPictureOrTextAsync(TextOrPictureInfo::fromChars(
      characters, {.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .studySetId = target.studySetId,
                   .filePathName = target.filePathName, .layerId = target.layerId, .pageNumber = 1,
                   .offsetX = target.point.x(), .offsetY = target.point.y(), .width = size.width(),
                   .height = size.height(), .positionType = EPositionType::canvas}));
}
