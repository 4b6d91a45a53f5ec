// The object tool bar of a finished selection, the in-place editing of a
// selected text box and the new text box of the add-text tool.
#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "controllers/text_style_preference_controller.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/floating_tool_bar.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "pages/study/state_machine/text_box_edit.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "pages/study/state_machine/tool_single_draw_object_transform.h"
#include "toolkit/async/detach.h"
#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_draw_object_payload.h"

#include <QFile>
#include <QUuid>

#include <cmath>

namespace {

// The labels double as the action keys: handleSelectedToolTap compares the tapped label with these
// same constants, so the bar and the handler must keep using them together.
const QString copyLabel = QStringLiteral("复制");
const QString deleteLabel = QStringLiteral("删除");
const QString lockLabel = QStringLiteral("锁定");
const QString unlockLabel = QStringLiteral("解锁");
// Page units before zoom: the editor receives this size together with the zoom, and the edited
// size goes into the record as it is.
constexpr double newTextBoxWidth = 200;
// Used as the height of a new box only when the preferred style has no font size.
constexpr double newTextBoxFontSize = 24;

// A text box is never offered the lock. A locked picture offers nothing but unlocking, so copy and
// delete come back only once it is unlocked and selected again.
QStringList toolbarLabelsFor(const TextOrPictureInfo& record) {
  if (record.type == EDrawType::text) return {copyLabel, deleteLabel};
  if (record.isLocked) return {unlockLabel};
  return {copyLabel, deleteLabel, lockLabel};
}

// Joins the characters in order and drops their styles. An empty list gives an empty string, which
// copySelectedAsync treats as no text.
QString plainTextOf(const StyledCharacterList& characters) {
  QString text;
  for (const StyledCharacter& character : characters) text += character.char_;
  return text;
}

}  // namespace

FloatingToolBar* ToolSingleDrawObjectTransform::toolbarForTest() const { return toolbarEntry; }

// Deletion is deferred because this also runs inside the bar's own tap callback, where destroying
// the widget at once would pull it away under its caller. The pointer is cleared right away, so a
// second call does nothing.
void ToolSingleDrawObjectTransform::removeToolbar() {
  if (toolbarEntry) {
    toolbarEntry->hide();
    toolbarEntry->deleteLater();
  }
  toolbarEntry = nullptr;
}

// Maps two opposite corners of the upright selection frame to the screen and uses their midpoint
// and distance as the bar's target. Corners at (250, 180) and (350, 220) give centre (300, 200)
// and size 100 by 40. The rotation of the selection does not enter into it.
void ToolSingleDrawObjectTransform::showSelectionToolbarIfNeeded(QWidget* context, QPointF globalPoint,
                                                                 const QString& filePathName,
                                                                 PdfViewerController& controller) {
  if (!context || !selectedObjectCopy || !selectionCenter) return;
  const QPointF half(selectionWidth / 2, selectionHeight / 2);
  const auto a = controller.documentToGlobal(*selectionCenter - half);
  const auto b = controller.documentToGlobal(*selectionCenter + half);
  if (a && b) {
    showSelectedDrawObjectToolbar(context, (*a + *b) / 2, filePathName, controller, b->x() - a->x(), b->y() - a->y());
  } else {
    // Without a screen position for both corners, the bar targets a zero-sized rectangle at the
    // tapped point instead.
    showSelectedDrawObjectToolbar(context, globalPoint, filePathName, controller, 0, 0);
  }
}

void ToolSingleDrawObjectTransform::showSelectedDrawObjectToolbar(QWidget* context, QPointF center,
                                                                  const QString& filePathName,
                                                                  PdfViewerController& controller, double width,
                                                                  double height) {
  // Only one bar exists at a time, and its labels are fixed on creation, so a changed selection
  // needs a new bar.
  removeToolbar();
  const QRectF target(center.x() - width / 2, center.y() - height / 2, width, height);
  const auto viewer = sharedViewer(controller, filePathName);
  // The bar holds the tool weakly, so a bar that outlives the tool neither keeps it alive nor
  // calls into it.
  std::weak_ptr<ToolSingleDrawObjectTransform> weakSelf = weak_from_this();
  toolbarEntry = new FloatingToolBar(*context, toolbarLabelsFor(selectedObjectCopy->textOrPictureInfo), target,
                                     [weakSelf, filePathName, viewer](const QString& label) {
                                       const auto self = weakSelf.lock();
                                       if (!self) return;
                                       self->removeToolbar();
                                       tk::detach(self->handleSelectedToolTap(label, filePathName, viewer));
                                     });
}

// Runs detached from the tap, so the label and path are taken by value: references into the
// callback would not survive the first suspension.
QCoro::Task<void> ToolSingleDrawObjectTransform::handleSelectedToolTap(QString label, QString filePathName,
                                                                       std::shared_ptr<PdfViewerController> controller) {
  // Keeps the tool alive while a command is awaited.
  const auto self = shared_from_this();
  if (!selectedObjectCopy || !commandManager) co_return;
  // A copy, because the selection can be cleared or replaced while the command is awaited.
  const TextOrPictureInfo record = selectedObjectCopy->textOrPictureInfo;
  const auto refresh = [&] {
    if (controller) controller->pdfDrawRefresh();
  };
  // Handled ahead of the editable check below, so that check cannot stand in the way of unlocking.
  // The comparison passed to the command is the wanted state: true for lock, false for unlock. The
  // selection is dropped only when the command succeeds.
  if (label == lockLabel || label == unlockLabel) {
    if (co_await commandManager->commandUpdateDrawObjectLockedAsync(record.id, record.filePathName, label == lockLabel)) {
      clearSelectedObject(controller.get());
      refresh();
    }
    co_return;
  }
  // Copy passes this check as well as delete, and neither goes on without a viewer.
  if (!controller || !_ensureSelectedObjectEditable(*controller)) co_return;
  if (label == deleteLabel) {
    if (co_await commandManager->commandDeletePictureOrTextAsync(record.filePathName, record.id)) {
      clearSelectedObject(controller.get());
      refresh();
    }
    co_return;
  }
  if (label == copyLabel) {
    co_await copySelectedAsync(record);
    refresh();
  }
}

// Fills the system clipboard first, then the application's own with the whole record. The second
// step does not depend on there being content: an empty text box or a picture whose file cannot be
// read is still copied as an object.
QCoro::Task<void> ToolSingleDrawObjectTransform::copySelectedAsync(TextOrPictureInfo record) {
  const auto self = shared_from_this();
  if (record.type == EDrawType::text) {
    const QString text = plainTextOf(record.eachChars);
    if (!text.isEmpty()) co_await Clipboard::writeSystemTextAsync(text);
    co_await Clipboard::setObjectPayloadAsync(std::make_shared<ClipboardDrawObjectPayload>(record, std::nullopt),
                                              std::nullopt, text.isEmpty() ? std::nullopt : std::optional(text));
    co_return;
  }
  std::optional<QByteArray> bytes;
  const auto folder = layoutController ? layoutController->directory() : std::nullopt;
  if (const auto path = folder ? record.resolvePicturePath(*folder) : std::nullopt) {
    QFile file(*path);
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  }
  // An empty file counts as no picture, so the system clipboard is left as it was.
  if (bytes && bytes->isEmpty()) bytes.reset();
  if (bytes) co_await Clipboard::writeSystemImageAsync(*bytes);
  co_await Clipboard::setObjectPayloadAsync(std::make_shared<ClipboardDrawObjectPayload>(record, bytes), bytes);
}

void ToolSingleDrawObjectTransform::openSelectedTextEditor(QWidget* context, const StudySet& studySet,
                                                           const QString& filePathName, QPointF globalPoint,
                                                           PdfViewerController& controller) {
  const TextOrPictureInfo record = selectedObjectCopy->textOrPictureInfo;
  // Checked before any state changes, so a refusal leaves the selection as it is.
  if (!_ensureLayerUnlocked(record.layerId)) return;
  const std::optional<QPointF> corner = getDrawObjectTopLeftGlobal(record, controller);
  // With no screen position for the box there is nowhere to put an editor, so the selection ends.
  if (!corner) {
    clearSelectedObject(&controller);
    setTransformState(SingleObjectTransformState::none);
    controller.pdfDrawRefresh();
    return;
  }
  // The editor turns the box about its centre, as the page draws it.
  const double zoom = controller.currentZoom();
  const QPointF centre = *corner + QPointF(record.width, record.height) * zoom / 2;
  // Turns the tap back by the box's angle to find where it falls in the upright editor. With
  // corner (100, 100), size 200 by 50 and zoom 2, the centre is (300, 150). For a box turned by
  // half a circle, a tap at (320, 150) becomes (280, 150), which is (180, 50) from the corner. The
  // result is still in screen units, with the zoom included.
  const QPointF localStart = DrawObjectTransformHelpers::rotatePoint(globalPoint, centre, -record.radian) - *corner;
  setTransformState(SingleObjectTransformState::textEditing);
  const auto viewer = sharedViewer(controller, filePathName);
  QPointer<QWidget> guardedContext(context);
  std::weak_ptr<ToolSingleDrawObjectTransform> weakSelf = weak_from_this();
  showTextEditingOverlay(
      context,
      [weakSelf, guardedContext, studySet, filePathName, globalPoint, viewer](StyledCharacterList characters, QSizeF size) {
        if (const auto self = weakSelf.lock())
          tk::detach(self->finishSelectedTextEditAsync(guardedContext, studySet, filePathName, globalPoint, viewer,
                                                       std::move(characters), size));
      },
      QSizeF(record.width, record.height), record.eachChars, zoom, *corner, localStart,
      record.radian);
  controller.pdfDrawRefresh();
}

// Runs after the editor has closed. An emptied box is deleted, a changed one is stored and
// selected again, and an unchanged one sends no command but still gets its tool bar back.
QCoro::Task<void> ToolSingleDrawObjectTransform::finishSelectedTextEditAsync(
    QPointer<QWidget> context, StudySet studySet, QString filePathName, QPointF globalPoint,
    std::shared_ptr<PdfViewerController> controller, StyledCharacterList characters, QSizeF size) {
  const auto self = shared_from_this();
  setTransformState(SingleObjectTransformState::none);
  textScale = 1;
  if (!selectedObjectCopy || !commandManager) co_return;
  const TextOrPictureInfo record = selectedObjectCopy->textOrPictureInfo;
  const auto refresh = [&] {
    if (controller) controller->pdfDrawRefresh();
  };
  // Checked again because the layer may have been locked while the editor was open; the typed text
  // is then not stored.
  if (!_ensureLayerUnlocked(record.layerId)) {
    refresh();
    co_return;
  }
  // The selection goes before the stored object does, so nothing keeps pointing at a deleted
  // record. The command works from the copied record and does not need the selection.
  if (characters.empty()) {
    removeToolbar();
    clearSelectedObject(controller.get());
    co_await commandManager->commandDeletePictureOrTextAsync(record.filePathName, record.id);
    refresh();
    co_return;
  }
  if (isTextBoxEdited(characters, size, record)) {
    // Height comes before width here, the reverse of QSizeF; swapping them would still compile.
    co_await commandManager->commandUpdateDrawObjectTextAsync(characters, record.id, record.filePathName,
                                                              size.height(), size.width());
    // The tool may have been left during the await. The edit stays stored, but an inactive tool
    // must not take up a selection again.
    if (!isActive) co_return;
    // The working copy still holds the text and size from before the edit, so the object is looked
    // up by id and selected afresh.
    for (const auto& object : drawObjectController->getDocumentDrawInfo(filePathName))
      if (object->textOrPictureInfo.id == record.id && controller) selectObject(object, studySet, *controller);
  }
  refresh();
  if (context && controller && isActive) selectionSettled(context, globalPoint, filePathName, *controller);
}

void ToolSingleDrawObjectTransform::showTextEditingOverlay(QWidget* context, TextEditDone onDone, QSizeF size, const StyledCharacterList& characters,
                                                           double zoom, QPointF topLeft,
                                                           std::optional<QPointF> initialLocalPos,
                                                           double rotationRadians) {
  // Opens one editor at a time. The text reaches the caller through onDone, which runs at most
  // once for each editor and only after the overlay has been taken down.
  if (!isActive || !context) return;
  hideTextEditingOverlay();
  const auto preferences = TextStylePreferenceController::ensureRegistered();
  auto controller = std::make_shared<TextEditorController>(preferences->preferredStyle());
  textEditorController = controller;
  std::weak_ptr<ToolSingleDrawObjectTransform> weakSelf = weak_from_this();
  const auto onClose = [weakSelf, weakController = std::weak_ptr(controller), onDone = std::move(onDone)] {
    const auto self = weakSelf.lock();
    const auto controller = weakController.lock();
    // Ignores a close from an editor that has been hidden or replaced, since the member then no
    // longer holds this controller.
    if (!self || !controller || self->textEditorController != controller) return;
    const bool wasActive = self->isActive;
    // Text and size must be read before hideTextEditingOverlay, which disposes the controller.
    const StyledCharacterList characters = controller->characters();
    const std::optional<QSizeF> edited = controller->editedSize();
    self->hideTextEditingOverlay();
    if (wasActive && edited) onDone(characters, *edited);
  };
  // The chosen style goes to the same preferences that supply the starting style of each editor.
  const auto onStyleChosen = [preferences](const std::set<ExplicitTextStyleProperty>& properties, const TextStyle& style) {
    preferences->applyExplicitChange(properties, {}, style);
  };
  textEditingEntry = new TextEditorOverlay(
      *context, controller,
      {.topLeft = topLeft, .characters = characters, .size = size, .zoom = zoom, .rotationRadians = rotationRadians,
       .initialLocalPos = initialLocalPos, .onClose = onClose, .onStyleChosen = onStyleChosen});
}

// Closes through the overlay instead of calling hideTextEditingOverlay, which would drop the text
// without running onDone.
void ToolSingleDrawObjectTransform::commitTextEditing() {
  if (textEditingEntry) textEditingEntry->close();
}

void ToolSingleDrawObjectTransform::hideTextEditingOverlay() {
  if (textEditingEntry) {
    textEditingEntry->hide();
    textEditingEntry->deleteLater();
  }
  textEditingEntry = nullptr;
  // The member is emptied before the controller is disposed, so a close arriving from here on
  // fails the identity check in onClose and cannot store anything.
  const auto controller = std::move(textEditorController);
  textEditorController.reset();
  if (controller) controller->dispose();
}

// Nothing is stored until the editor closes with text in it. The page, layer and study set are
// fixed at the tap, so what the user switches to meanwhile does not move the new box.
void ToolSingleDrawObjectTransform::showAddTextView(QWidget* context, QPointF globalPoint,
                                                    PdfViewerController& controller) {
  if (!documentController || !layerController || !commandManager) return;
  const std::optional<StudyDocument> document = documentController->activatedDocument();
  if (!document) return;
  const PointInPdf target = getPointInPdf(globalPoint, controller);
  // Page 0 means the tap missed every page, and a text box needs one.
  if (target.pageNumber == 0) return;
  const std::optional<QString> layerId = layerController->requireWritableLayerId(document->filePathName);
  if (!layerId) return;
  const TextStyle style = TextStylePreferenceController::ensureRegistered()->preferredStyle();
  const QSizeF size(newTextBoxWidth, style.fontSize.value_or(newTextBoxFontSize));
  std::weak_ptr<ToolSingleDrawObjectTransform> weakSelf = weak_from_this();
  const QString studySetId = documentController->currentStudySet().id;
  const auto onDone = [weakSelf, filePathName = document->filePathName, layerId = *layerId, target,
                       studySetId](StyledCharacterList characters, QSizeF edited) {
    const auto self = weakSelf.lock();
    if (!self || characters.empty() || !self->commandManager) return;
    // The record's offset is the centre of the box, while the tap gives its top-left corner, so
    // half the edited size is added. A tap at (50, 80) with a box of 200 by 24 stores (150, 92).
    // Using the size after editing keeps the corner at the tap even if the box has grown.
    const TextOrPictureInfo record = TextOrPictureInfo::fromChars(
        characters, {.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .studySetId = studySetId,
                     .filePathName = filePathName, .layerId = layerId, .pageNumber = target.pageNumber,
                     .offsetX = target.point.x() + edited.width() / 2, .offsetY = target.point.y() + edited.height() / 2,
                     .width = edited.width(), .height = edited.height(), .positionType = EPositionType::pdfPage});
    tk::detach(self->addTextBoxAsync(record), QStringLiteral("adding a text box"));
  };
  showTextEditingOverlay(context, onDone, size, {}, controller.currentZoom(), globalPoint);
}

// Runs detached with no caller to report to, so a failed command is shown to the user as a hint
// here.
QCoro::Task<void> ToolSingleDrawObjectTransform::addTextBoxAsync(TextOrPictureInfo record) {
  const auto self = shared_from_this();
  if (co_await commandManager->commandAddPictureOrTextAsync(record)) co_return;
  if (layerController) layerController->showInteractionHint(QStringLiteral("文字添加失败"));
}
