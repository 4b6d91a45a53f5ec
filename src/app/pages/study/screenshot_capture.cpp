/*
 * Captures a screen region and inserts it into the active document, along one path for canvases
 * and another for PDFs. Each path settles its target first (document, writable layer, point), then
 * awaits the capture and inserts last, so scrolling or switching during the capture does not move
 * the picture. Controllers are looked up in the registry as they are needed, and a missing one
 * ends the work early. The PDF path then offers the inserted picture to the page tool as its
 * selection. A platform failure in either path surfaces in the entry coroutine, which turns it
 * into a hint.
 */
#include "pages/study/screenshot_capture.h"

#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/state_machine/pdf_page_geometry.h"
#include "pages/study/state_machine/tool_base.h"
#include "toolkit/channel/platform_exception.h"
#include "pages/command/picture_insert_helper.h"

#include <algorithm>

const QString ScreenshotCapture::noShownPage = QStringLiteral("未找到当前显示页面");
const QString ScreenshotCapture::captureFailed = QStringLiteral("截图失败");
const QString ScreenshotCapture::canvasUnavailable = QStringLiteral("该功能暂不可用");

namespace {

// An empty callback drops the hint. The canvas notice does not go through here, so it appears
// without the prefix.
void showHint(const ScreenshotCapture::ShowMessage& showMessage, const QString& message) {
  if (showMessage) showMessage(QStringLiteral("提示：") + message);
}

// The capture as it is: stored unchanged, as a PNG.
PictureInsertHelper::Bytes screenshotBytes(QByteArray data) {
  return {.data = std::move(data), .keepBytes = true, .preferredExtension = QStringLiteral(".png")};
}

// The inserted picture becomes the page tool's selection when that tool
// takes one handed over.
void selectInsertedDrawObject(const DocumentController& documents, const TextOrPictureInfo& record,
                              PdfViewerController& viewer) {
  const auto tools = registeredController<PdfToolController>();
  const auto objects = registeredController<DrawObjectController>();
  const auto tool = tools ? tools->currentTool.value() : nullptr;
  // The viewer was ready before the capture, but the user has had time to act since, so it is
  // asked again. On any miss here the picture stays inserted and is just not selected.
  if (!objects || !tool || !tool->supportsInjectedSingleSelection() || !viewer.isReady()) return;
  // The insertion gives back a record, while the tool takes the draw object itself, so the object
  // is looked up by the record's id among those of the document.
  const TextOrPictureExList scope = objects->getDocumentDrawInfo(record.filePathName);
  const auto found = std::find_if(scope.begin(), scope.end(),
                                  [&](const auto& object) { return object->textOrPictureInfo.id == record.id; });
  if (found == scope.end()) return;
  const int viewport = documents.activeViewportIndex();
  // The old selection goes before the new one is injected, and the redraw comes last so that it
  // shows the outcome of both.
  tool->clearSelectionState(viewer, viewport);
  tool->injectSingleSelection(documents.currentStudySet(), viewport, viewer, *found);
  viewer.pdfDrawRefresh();
}

// The capture inserted at the target; none when the user cancelled or the
// insertion failed.
QCoro::Task<std::optional<TextOrPictureInfo>> insertCaptureAsync(std::shared_ptr<DocumentController> documents,
                                                                 PictureInsertHelper::Target target, bool hideApp,
                                                                 ScreenshotCapture::Capture capture) {
  // Asked for before the capture, so the user does not pick a region that could not be inserted
  // afterwards.
  const auto commands = registeredController<CommandManager>();
  if (!commands) co_return std::nullopt;
  const auto bytes = co_await capture(hideApp);
  if (!bytes) co_return std::nullopt;
  co_return co_await PictureInsertHelper::insertImageBytesAsync(commands, documents->currentStudySet(),
                                                                screenshotBytes(*bytes), std::move(target));
}

// None both when no layer controller is registered and when that controller gives no writable
// layer; the callers treat the two alike and stop.
std::optional<QString> writableLayerOf(const QString& filePathName) {
  const auto layers = registeredController<DocumentLayerController>();
  return layers ? layers->requireWritableLayerId(filePathName) : std::nullopt;
}

// The parameters are taken by value so that the coroutine's frame holds them through the wait for
// the capture; the shared pointers keep the documents and the viewer alive even if their other
// owners let go meanwhile.
QCoro::Task<void> captureIntoPdfAsync(std::shared_ptr<DocumentController> documents, QString filePathName,
                                      std::shared_ptr<PdfViewerController> viewer,
                                      pdf_page_geometry::PagePoint place, bool hideApp,
                                      ScreenshotCapture::Capture capture) {
  // Comes before the capture, so a document that cannot be written ends the action before the user
  // has picked anything.
  const auto layerId = writableLayerOf(filePathName);
  if (!layerId) co_return;
  const auto record = co_await insertCaptureAsync(
      documents, {.filePathName = filePathName, .layerId = *layerId, .point = place.point, .pageNumber = place.pageNumber},
      hideApp, std::move(capture));
  if (record) selectInsertedDrawObject(*documents, *record, *viewer);
}

QCoro::Task<void> handleCanvasScreenshotCaptureAsync(std::shared_ptr<DocumentController> documents,
                                                     QString filePathName, bool hideApp,
                                                     ScreenshotCapture::ShowMessage showMessage,
                                                     ScreenshotCapture::Capture capture) {
  const auto canvas = registeredController<InfiniteCanvasController>();
  if (!canvas) {
    if (showMessage) showMessage(ScreenshotCapture::canvasUnavailable);
    co_return;
  }
  const auto layerId = writableLayerOf(filePathName);
  if (!layerId) co_return;
  const auto center = canvas->getViewportCenterInCanvas(filePathName, documents->activeViewportIndex());
  if (!center) co_return;
  // The canvas position type goes with a point in canvas coordinates, in place of the page number
  // a PDF target carries. The record that comes back is dropped, as nothing is selected on a
  // canvas.
  co_await insertCaptureAsync(
      documents, {.filePathName = filePathName, .layerId = *layerId, .point = *center, .positionType = EPositionType::canvas},
      hideApp, std::move(capture));
}

}  // namespace

QCoro::Task<void> ScreenshotCapture::handleScreenshotCaptureAsync(bool hideApp, ShowMessage showMessage,
                                                                  Capture capture) {
  const auto documents = registeredController<DocumentController>();
  const auto document = documents ? documents->activatedDocument() : std::nullopt;
  if (!document) co_return;
  // An exception thrown inside an awaited task is rethrown at its co_await, so this block also
  // covers the capture and the insertion deep in either path. Exceptions of other types pass on to
  // whoever awaits this task.
  try {
    if (document->type == DocumentType::infiniteCanvas) {
      // The callback for messages is copied because the handler below may still need it; the
      // capture can be moved, as this path returns right after.
      co_await handleCanvasScreenshotCaptureAsync(documents, document->filePathName, hideApp, showMessage,
                                                  std::move(capture));
      co_return;
    }
    const auto viewer = documents->getActivatePdfViewerController();
    if (!viewer || !viewer->isReady()) co_return;
    const auto place = pdf_page_geometry::largestVisiblePageCenter(*viewer);
    if (!place) {
      showHint(showMessage, noShownPage);
      co_return;
    }
    co_await captureIntoPdfAsync(documents, document->filePathName, viewer, *place, hideApp, std::move(capture));
  } catch (const tk::PlatformException& failure) {
    // The platform's own message wins; the general text is shown only when the exception carries
    // none.
    showHint(showMessage, failure.message().value_or(captureFailed));
  }
}
