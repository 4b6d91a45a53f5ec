/*
 * Runs a paste on a PDF page in two stages. First the target is settled without waiting: open
 * document, page under the point, writable layer and the map from document plane to page units.
 * Then the clipboard is read, and its content goes either through _pasteObjectPayloadAsync or, as
 * plain text, through _addTextObjectAsync. Both take the Target by value, so it lives on in the
 * coroutine while they wait. All changes to the document go through the command manager.
 */
#include "pages/study/state_machine/pdf_paste_helper.h"

#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/text_style_preference_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/paste_command_group.h"
#include "pages/study/state_machine/paste_item_clones.h"
#include "pages/study/state_machine/pdf_page_geometry.h"
#include "toolkit/di/container.h"
#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_coordinate_converter.h"
#include "utils/clipboard/clipboard_image_payload.h"
#include "utils/clipboard/clipboard_payload_factory.h"
#include "utils/clipboard/clipboard_selection_payload.h"
#include "utils/clipboard/clipboard_text_payload.h"
#include "utils/pdf_ex_paragraph.h"
#include "pages/command/picture_insert_helper.h"

#include <QDebug>
#include <QUuid>

#include <cmath>

namespace {

// Gives null for a type that is not registered, so the helper can be built without a full
// workspace; pasting then returns false.
template <typename T>
std::shared_ptr<T> registeredPasteHandlers() {
  auto& container = tk::Container::instance();
  return container.isRegistered<T>() ? container.find<T>() : nullptr;
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

using namespace paste_item_clones;

// Canvas items carry their space: a payload of them came from a canvas.
bool isCopiedOnCanvas(const ClipboardPayload& payload) {
  // One canvas item is enough to make the whole payload count as copied on a canvas.
  const auto onCanvas = [](const auto& items, auto spaceOf) {
    return std::any_of(items.begin(), items.end(), [&](const auto& item) { return spaceOf(item) == EPositionType::canvas; });
  };
  const auto pathSpace = [](const DrawPath& s) { return s.positionType; };
  const auto tapeSpace = [](const Tape& t) { return t.coordinateSpace; };
  // Only selections are examined; other payloads answer false.
  if (const auto* s = dynamic_cast<const ClipboardSelectionPayload*>(&payload))
    return onCanvas(s->drawPaths, pathSpace) || onCanvas(s->tapes, tapeSpace) ||
           onCanvas(s->drawObjects, [](const TextOrPictureInfo& o) { return o.positionType; }) ||
           onCanvas(s->glyphs, [](const BeautifiedHandwritingGlyph& g) { return g.positionType; });
  return false;
}

}  // namespace

PdfPasteHelper::PdfPasteHelper()
    : _documentController(registeredPasteHandlers<DocumentController>()),
      _layerController(registeredPasteHandlers<DocumentLayerController>()),
      _commandManager(registeredPasteHandlers<CommandManager>()) {}

QCoro::Task<bool> PdfPasteHelper::hasPasteContentAsync() const { return Clipboard::hasPasteContentAsync(); }

QCoro::Task<bool> PdfPasteHelper::pasteAtGlobalPositionAsync(QPointF global, QString filePathName,
                                                             PdfViewerController& controller) {
  if (!_documentController || !_layerController || !_commandManager || !controller.isReady()) co_return false;
  const auto& opened = _documentController->openedDocuments();
  // A file path that is not among the opened documents is refused before a layer is asked for.
  if (std::none_of(opened.begin(), opened.end(),
                   [&](const StudyDocument& document) { return document.filePathName == filePathName; }))
    co_return false;
  const auto place = pdf_page_geometry::pageUnderGlobal(controller, global);
  const auto document = controller.globalToDocument(global);
  // The point is needed twice: place holds it in page coordinates, document on the viewer's plane,
  // where offsets of a page selection are added.
  if (!place || !document) co_return false;
  const auto layerId = _layerController->requireWritableLayerId(filePathName);
  if (!layerId) co_return false;
  // The page's units as an affine map of the document plane, so that
  // nothing of the viewer is needed once the clipboard has answered.
  const auto toPage = [&](QPointF d) {
    return controller.currentToDefault(controller.documentToCurrent(d, place->pageNumber), place->pageNumber);
  };
  // Three probes fix an affine map: the image of (0, 0) is the translation, and the images of (1,
  // 0) and (0, 1) less that translation are its axes. If they give (-10, -500), (-9.5, -500) and
  // (-10, -499.5), the axes are (0.5, 0) and (0, 0.5), and the document point (120, 1050) maps to
  // (50, 25).
  const auto origin = toPage({0, 0});
  const auto right = toPage({1, 0});
  const auto down = toPage({0, 1});
  // Without page units nothing can be placed: not at the page's corner either.
  if (!origin || !right || !down) co_return false;
  const QPointF o = *origin;
  const QPointF x = *right - o;
  const QPointF y = *down - o;
  // QTransform takes the x axis, the y axis and then the translation, so map(p) gives p.x * x +
  // p.y * y + o.
  Target target{.filePathName = filePathName, .studySet = _documentController->currentStudySet(),
                .layerId = *layerId, .pageNumber = place->pageNumber, .point = place->point,
                .document = *document, .documentToPage = QTransform(x.x(), x.y(), y.x(), y.y(), o.x(), o.y())};
  // Order of preference: a payload from the system clipboard, then the application's own object
  // payload, then plain text.
  auto payload = co_await Clipboard::readPreferredSystemPayloadAsync();
  if (!payload) payload = Clipboard::objectPayload();
  if (payload) co_return co_await _pasteObjectPayloadAsync(payload, std::move(target));
  const auto text = co_await Clipboard::readSystemTextAsync();
  // Text of blanks alone counts as nothing to paste; other text loses its leading and trailing
  // blanks.
  if (!text || text->trimmed().isEmpty()) co_return false;
  co_return co_await _addTextObjectAsync(text->trimmed(), std::move(target));
}

QCoro::Task<bool> PdfPasteHelper::_pasteObjectPayloadAsync(std::shared_ptr<const ClipboardPayload> payload,
                                                           Target target) {
  // The members not given keep their defaults: space pdfPage, glyph groups not kept, and the
  // current UTC time for all clones.
  const Placement at{target.studySet.id, target.filePathName, target.layerId, target.pageNumber};
  // A selection copied on pages keeps its places about the point on the
  // viewer's plane; one copied on a canvas, converted to page points, about
  // the point on the page.
  const bool copiedOnCanvas = isCopiedOnCanvas(*payload);
  // The canvas test above reads the items' own space, so it has to run before the conversion to
  // page space.
  payload = ClipboardCoordinateConverter::convert(payload, EPositionType::pdfPage);
  // Adds the offset on the document plane and maps the sum afterwards; onPage adds an offset that
  // is already in page units.
  const auto onDocument = [&](QPointF offset) { return target.documentToPage.map(target.document + offset); };
  const auto onPage = [&](QPointF offset) { return target.point + offset; };
  // Images do not pass through the command group: PictureInsertHelper inserts them, 200 points
  // wide from the system and 100 otherwise.
  if (const auto* image = dynamic_cast<const ClipboardImagePayload*>(payload.get())) {
    const auto record = co_await PictureInsertHelper::insertImageBytesAsync(
        _commandManager, target.studySet,
        {.data = image->bytes, .keepBytes = true, .preferredExtension = image->extension},
        {.filePathName = target.filePathName, .layerId = target.layerId, .point = target.point,
         .pageNumber = target.pageNumber, .targetWidthPoints = image->isFromSystem ? 200.0 : 100.0});
    qInfo().noquote() << QStringLiteral("PDF 粘贴图片：插入结果=") + (record ? "true" : "false");
    co_return record.has_value();
  }
  if (const auto* text = dynamic_cast<const ClipboardTextPayload*>(payload.get()))
    co_return co_await _addTextObjectAsync(text->text, std::move(target));
  // Only a selection chooses between the two placings; strokes and tapes use onPage. The explicit
  // std::function gives both arms of the conditional one type, as two lambdas share none.
  PasteCommandGroup group = PasteCommandGroup::build(
      *payload, at, copiedOnCanvas ? std::function<QPointF(QPointF)>(onPage) : onDocument, onPage, target.point);
  // Shown before the check for an empty group, so the user gets the hint also when the pictures
  // left out were all there was.
  if (group.picturesWithoutBytes > 0 && _layerController)
    _layerController->showInteractionHint(PasteCommandGroup::pictureWithoutBytesMessage);
  if (group.commands.empty()) co_return false;
  // The commands are handed over together, which makes the paste one undo step.
  co_return co_await _commandManager->excuteAllActionAsync(std::move(group.commands));
}

QSizeF PdfPasteHelper::measurePastedTextSize(const StyledCharacterList& characters) {
  const PdfExParagraph paragraph(characters, pastedTextMaximumWidth, false);
  // Rounds up, so that the box is not narrower or lower than its text, then applies the minimum:
  // 30.2 by 17.5 gives 48 by 28, and 120.3 by 40.1 gives 121 by 41.
  return {std::max(pastedTextMinimumWidth, std::ceil(paragraph.naturalWidth())),
          std::max(pastedTextMinimumHeight, std::ceil(paragraph.height()))};
}

QCoro::Task<bool> PdfPasteHelper::_addTextObjectAsync(QString text, Target target) {
  // Pasted plain text has no style of its own, so it takes the user's preferred one.
  const TextStyle style = TextStylePreferenceController::ensureRegistered()->preferredStyle();
  const StyledCharacterList characters = ClipboardPayloadFactory::buildCharsFromPlainText(text, style);
  if (characters.empty()) co_return false;
  // The size is measured from the same styled characters that are stored, so box and text match.
  const QSizeF size = measurePastedTextSize(characters);
  co_return co_await _commandManager->commandAddPictureOrTextAsync(TextOrPictureInfo::fromChars(
      characters, {.id = newId(), .studySetId = target.studySet.id, .filePathName = target.filePathName,
                   .layerId = target.layerId, .pageNumber = target.pageNumber, .offsetX = target.point.x(),
                   .offsetY = target.point.y(), .width = size.width(), .height = size.height(),
                   .positionType = EPositionType::pdfPage}));
}
