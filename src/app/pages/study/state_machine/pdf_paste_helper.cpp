#include "pages/study/state_machine/pdf_paste_helper.h"

#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/text_style_preference_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_add_beautified_handwriting_glyph.h"
#include "pages/command/command_add_draw_path.h"
#include "pages/command/command_add_picture_or_text.h"
#include "pages/command/command_add_tape.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/paste_item_clones.h"
#include "pages/study/state_machine/pdf_page_geometry.h"
#include "toolkit/di/container.h"
#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_draw_object_payload.h"
#include "utils/clipboard/clipboard_draw_path_payload.h"
#include "utils/clipboard/clipboard_image_payload.h"
#include "utils/clipboard/clipboard_payload_factory.h"
#include "utils/clipboard/clipboard_tape_payload.h"
#include "utils/clipboard/clipboard_text_payload.h"
#include "utils/pdf_ex_paragraph.h"
#include "utils/picture_insert_helper.h"

#include <QDebug>
#include <QUuid>

#include <cmath>

namespace {

template <typename T>
std::shared_ptr<T> registeredPasteHandlers() {
  auto& container = tk::Container::instance();
  return container.isRegistered<T>() ? container.find<T>() : nullptr;
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

using namespace paste_item_clones;

// Clones of items, each at its target.
template <typename Item, typename Clone, typename Where>
auto clonesAt(const std::vector<Item>& items, const std::vector<QPointF>& offsets, Clone clone, Where where) {
  std::vector<decltype(clone(items.front(), offsets.front()))> clones;
  for (std::size_t i = 0; i < items.size() && i < offsets.size(); ++i) clones.push_back(clone(items[i], where(offsets[i])));
  return clones;
}

}  // namespace

PdfPasteHelper::PdfPasteHelper()
    : _documentController(registeredPasteHandlers<DocumentController>()),
      _layerController(registeredPasteHandlers<DocumentLayerController>()),
      _commandManager(registeredPasteHandlers<CommandManager>()) {}

QCoro::Task<bool> PdfPasteHelper::hasPasteContentAsync() const {
  if (co_await Clipboard::readPreferredSystemPayloadAsync()) co_return true;
  if (Clipboard::objectPayload()) co_return true;
  const auto text = co_await Clipboard::readSystemTextAsync();
  if (text && !text->trimmed().isEmpty()) co_return true;
  co_return (co_await Clipboard::readSystemImageAsync()).has_value();
}

QCoro::Task<bool> PdfPasteHelper::pasteAtGlobalPositionAsync(QPointF global, QString filePathName,
                                                             PdfViewerController& controller) {
  if (!_documentController || !_layerController || !_commandManager || !controller.isReady()) co_return false;
  const auto& opened = _documentController->openedDocuments();
  if (std::none_of(opened.begin(), opened.end(),
                   [&](const StudyDocument& document) { return document.filePathName == filePathName; }))
    co_return false;
  const auto place = pdf_page_geometry::pageUnderGlobal(controller, global);
  const auto document = controller.globalToDocument(global);
  if (!place || !document) co_return false;
  const auto layerId = _layerController->requireWritableLayerId(filePathName);
  if (!layerId) co_return false;
  // The page's units as an affine map of the document plane, so that
  // nothing of the viewer is needed once the clipboard has answered.
  const auto toPage = [&](QPointF d) {
    return controller.currentToDefault(controller.documentToCurrent(d, place->pageNumber), place->pageNumber);
  };
  const auto origin = toPage({0, 0});
  const auto right = toPage({1, 0});
  const auto down = toPage({0, 1});
  // Without page units nothing can be placed: not at the page's corner either.
  if (!origin || !right || !down) co_return false;
  const QPointF o = *origin;
  const QPointF x = *right - o;
  const QPointF y = *down - o;
  Target target{.filePathName = filePathName, .studySet = _documentController->currentStudySet(),
                .layerId = *layerId, .pageNumber = place->pageNumber, .point = place->point,
                .document = *document, .documentToPage = QTransform(x.x(), x.y(), y.x(), y.y(), o.x(), o.y())};
  auto payload = co_await Clipboard::readPreferredSystemPayloadAsync();
  if (!payload) payload = Clipboard::objectPayload();
  if (payload) co_return co_await _pasteObjectPayloadAsync(payload, std::move(target));
  const auto text = co_await Clipboard::readSystemTextAsync();
  if (!text || text->trimmed().isEmpty()) co_return false;
  co_return co_await _addTextObjectAsync(text->trimmed(), std::move(target));
}

QCoro::Task<bool> PdfPasteHelper::_pasteObjectPayloadAsync(std::shared_ptr<const ClipboardPayload> payload,
                                                           Target target) {
  const Placement at{target.studySet.id, target.filePathName, target.layerId, target.pageNumber};
  // Items copied together keep their places about the point.
  const auto onDocument = [&](QPointF offset) { return target.documentToPage.map(target.document + offset); };
  const auto onPage = [&](QPointF offset) { return target.point + offset; };
  CommandGroup group;
  if (const auto* selection = dynamic_cast<const ClipboardSelectionPayload*>(payload.get())) {
    for (std::size_t i = 0; i < selection->drawObjects.size() && i < selection->drawObjectOffsets.size(); ++i) {
      auto command = std::make_shared<CommandAddPictureOrText>(
          cloneDrawObject(selection->drawObjects[i], at, onDocument(selection->drawObjectOffsets[i])));
      if (i < selection->drawObjectPictureBytes.size()) command->pictureBytes = selection->drawObjectPictureBytes[i];
      group.push_back(command);
    }
    const auto strokes = clonesAt(selection->drawPaths, selection->drawPathOffsets,
                                  [&](const DrawPath& s, QPointF c) { return cloneDrawPath(s, at, c); }, onDocument);
    const auto tapes = clonesAt(selection->tapes, selection->tapeOffsets,
                                [&](const Tape& t, QPointF c) { return cloneTape(t, at, c); }, onDocument);
    const auto glyphs = clonesAt(selection->glyphs, selection->glyphOffsets,
                                 [&](const BeautifiedHandwritingGlyph& g, QPointF c) { return cloneGlyph(g, at, c); },
                                 onDocument);
    if (!strokes.empty()) group.push_back(std::make_shared<CommandAddDrawPath>(strokes));
    if (!tapes.empty()) group.push_back(std::make_shared<CommandAddTape>(tapes));
    if (!glyphs.empty()) group.push_back(std::make_shared<CommandAddBeautifiedHandwritingGlyph>(glyphs));
  } else if (const auto* tapes = dynamic_cast<const ClipboardTapePayload*>(payload.get())) {
    const auto clones = clonesAt(tapes->tapes, tapes->offsets,
                                 [&](const Tape& t, QPointF c) { return cloneTape(t, at, c); }, onPage);
    if (!clones.empty()) group.push_back(std::make_shared<CommandAddTape>(clones));
  } else if (const auto* strokes = dynamic_cast<const ClipboardDrawPathPayload*>(payload.get())) {
    const auto clones = clonesAt(strokes->drawPaths, strokes->offsets,
                                 [&](const DrawPath& s, QPointF c) { return cloneDrawPath(s, at, c); }, onPage);
    if (!clones.empty()) group.push_back(std::make_shared<CommandAddDrawPath>(clones));
  } else if (const auto* object = dynamic_cast<const ClipboardDrawObjectPayload*>(payload.get())) {
    auto command = std::make_shared<CommandAddPictureOrText>(cloneDrawObject(object->drawObject, at, target.point));
    command->pictureBytes = object->pictureBytes;
    group.push_back(command);
  } else if (const auto* image = dynamic_cast<const ClipboardImagePayload*>(payload.get())) {
    const auto record = co_await PictureInsertHelper::insertImageBytesAsync(
        _commandManager, target.studySet,
        {.data = image->bytes, .keepBytes = true, .preferredExtension = image->extension},
        {.filePathName = target.filePathName, .layerId = target.layerId, .point = target.point,
         .pageNumber = target.pageNumber, .targetWidthPoints = image->isFromSystem ? 200.0 : 100.0});
    qInfo().noquote() << QStringLiteral("PDF 粘贴图片：插入结果=") + (record ? "true" : "false");
    co_return record.has_value();
  } else if (const auto* text = dynamic_cast<const ClipboardTextPayload*>(payload.get())) {
    co_return co_await _addTextObjectAsync(text->text, std::move(target));
  }
  if (group.empty()) co_return false;
  co_return co_await _commandManager->excuteAllActionAsync(std::move(group));
}

QSizeF PdfPasteHelper::measurePastedTextSize(const StyledCharacterList& characters) {
  const PdfExParagraph paragraph(characters, pastedTextMaximumWidth, false);
  return {std::max(pastedTextMinimumWidth, std::ceil(paragraph.naturalWidth())),
          std::max(pastedTextMinimumHeight, std::ceil(paragraph.height()))};
}

QCoro::Task<bool> PdfPasteHelper::_addTextObjectAsync(QString text, Target target) {
  const TextStyle style = TextStylePreferenceController::ensureRegistered()->preferredStyle();
  const StyledCharacterList characters = ClipboardPayloadFactory::buildCharsFromPlainText(text, style);
  if (characters.empty()) co_return false;
  const QSizeF size = measurePastedTextSize(characters);
  co_return co_await _commandManager->commandAddPictureOrTextAsync(TextOrPictureInfo::fromChars(
      characters, {.id = newId(), .studySetId = target.studySet.id, .filePathName = target.filePathName,
                   .layerId = target.layerId, .pageNumber = target.pageNumber, .offsetX = target.point.x(),
                   .offsetY = target.point.y(), .width = size.width(), .height = size.height(),
                   .positionType = EPositionType::pdfPage}));
}
