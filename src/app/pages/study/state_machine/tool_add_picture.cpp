/*
 * Turns a tap or the clipboard's image into a picture on a page. A tap runs a pick step and an
 * edit step, both replaceable functions, and hands the edited file to PictureInsertHelper; a paste
 * skips both and hands over bytes. Either path first fixes the target file, layer and page point
 * through the same lookup and inserts nothing when that yields none. Both are coroutines that keep
 * the tool alive until the insertion ends.
 */
#include "pages/study/state_machine/tool_add_picture.h"

#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/image_editor_dialog.h"
#include "toolkit/async/detach.h"
#include "pages/command/picture_insert_helper.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>

namespace {

// The clipboard's image as stored bytes: PNG keeps its transparency.
std::optional<QByteArray> clipboardImageBytes() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data) return std::nullopt;
  // PNG data passes through untouched; other image formats are decoded and encoded again as PNG
  // below.
  if (data->hasFormat(QStringLiteral("image/png"))) return data->data(QStringLiteral("image/png"));
  if (!data->hasImage()) return std::nullopt;
  const QImage image = qvariant_cast<QImage>(data->imageData());
  if (image.isNull()) return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

std::optional<QString> ToolAddPicture::pickImageFileWithDialog(QWidget* parent) {
  const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("选择图片"), {},
                                                    QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
  // The dialog returns an empty string when cancelled, which becomes none here.
  return file.isEmpty() ? std::nullopt : std::optional(file);
}

// An empty function counts as not given, so each step can be replaced on its own.
ToolAddPicture::ToolAddPicture(Picker picker, Editor editor)
    : _picker(picker ? std::move(picker) : Picker(pickImageFileWithDialog)),
      _editor(editor ? std::move(editor) : Editor(ImageEditorDialog::edit)) {}

void ToolAddPicture::handleEmptyTap(QWidget* context, QPointF globalPoint, PdfViewerController& controller,
                                    bool selectionCleared) {
  // A tap that has just cleared a selection does only that and opens no dialog.
  if (selectionCleared || _picking || !documentController) return;
  const auto document = documentController->activatedDocument();
  if (!document) return;
  tk::detach(showAddPictureDialog(context, globalPoint, findSelectionPdfViewerController(document->filePathName)),
             QStringLiteral("adding a picture"));
}

std::optional<ToolAddPicture::Place> ToolAddPicture::_placeAt(QPointF globalPoint, PdfViewerController& controller) {
  const auto document = documentController ? documentController->activatedDocument() : std::nullopt;
  if (!document) return std::nullopt;
  const PointInPdf point = getPointInPdf(globalPoint, controller);
  // Page number 0 means that the point lies on no page; the layer is asked for only after this
  // test.
  if (point.pageNumber == 0) return std::nullopt;
  const auto layer = layerController ? layerController->requireWritableLayerId(document->filePathName) : std::nullopt;
  if (!layer) return std::nullopt;
  return Place{document->filePathName, *layer, point};
}

QCoro::Task<void> ToolAddPicture::showAddPictureDialog(QPointer<QWidget> context, QPointF globalPoint,
                                                       std::shared_ptr<PdfViewerController> controller) {
  const auto self = std::static_pointer_cast<ToolAddPicture>(shared_from_this());
  if (_picking || !controller) co_return;
  // Taken before the dialogs open, so the picture goes where the user tapped even if the view or
  // the active document changes meanwhile.
  const auto place = _placeAt(globalPoint, *controller);
  if (!place) co_return;
  // Set before the picker runs, because a modal dialog spins its own event loop and further taps
  // can arrive during it.
  _picking = true;
  const auto picked = _picker(context);
  const auto edited = picked ? _editor(context, *picked) : std::nullopt;
  if (edited) {
    co_await PictureInsertHelper::insertImageFileAsync(
        commandManager, documentController->currentStudySet(), *edited,
        {.filePathName = place->filePathName, .layerId = place->layerId, .point = place->point.point,
         .pageNumber = place->point.pageNumber});
    // The edited file is the insertion's input, so it is deleted only after the awaited insertion
    // has finished.
    ImageEditorSession::deleteTemporaryFile(*edited);
  }
  _picking = false;
}

QCoro::Task<bool> ToolAddPicture::pasteClipboardImageAsync(QPointF globalPoint,
                                                           std::shared_ptr<PdfViewerController> controller) {
  const auto self = std::static_pointer_cast<ToolAddPicture>(shared_from_this());
  const auto bytes = clipboardImageBytes();
  if (!bytes || !controller) co_return false;
  const auto place = _placeAt(globalPoint, *controller);
  if (!place) co_return false;
  const auto record = co_await PictureInsertHelper::insertImageBytesAsync(
      commandManager, documentController->currentStudySet(), {.data = *bytes, .keepBytes = true},
      {.filePathName = place->filePathName, .layerId = place->layerId, .point = place->point.point,
       .pageNumber = place->point.pageNumber, .targetWidthPoints = 200});
  // True only when the insertion gave back a record.
  co_return record.has_value();
}
