/*
 * Puts a floating bar beside a lasso selection or an empty tap and carries out what is picked from
 * it. The bar calls back with the pressed label, _runToolbarAction matches it to a coroutine, and
 * that coroutine deletes, locks, flips, copies or starts styling; the paste bar leads to
 * _pasteAsync instead. The coroutines hold a shared pointer to the tool while they wait. Viewport
 * data that is needed after a wait is looked up again, since it may have gone meanwhile. Deleting,
 * locking and flipping first ask whether the selected objects may be edited.
 */
#include "pages/study/state_machine/tool_lasso.h"

#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/tape_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_delete_draw_path.h"
#include "pages/command/command_delete_picture_or_text.h"
#include "pages/command/command_delete_tape.h"
#include "pages/command/command_manager.h"
#include "pages/study/floating_tool_bar.h"
#include "pages/study/state_machine/pdf_paste_helper.h"
#include "toolkit/async/detach.h"
#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_payload_factory.h"

#include <QFile>
#include <QTimer>

namespace {

// Each label is both the text on the bar and the key _runToolbarAction compares with, so the
// labels must stay different from one another.
const QString flipLabel = QStringLiteral("翻转");
const QString copyLabel = QStringLiteral("复制");
const QString styleLabel = QStringLiteral("样式");
const QString deleteLabel = QStringLiteral("删除");
const QString lockLabel = QStringLiteral("锁定");
const QString pasteLabel = QStringLiteral("粘贴");
// A second repaint after a paste, for what the stores load late.
constexpr int pasteRepaintDelayMs = 80;

// One tape plus one stroke is already a mixed selection and gets no flip label.
// flipSelectedTapeAsync itself counts only the tapes, so this test is the stricter one.
bool isSingleTape(const LassoDrawObject& s) {
  return s.tapes.size() == 1 && s.drawPaths.empty() && s.textOrPictures.empty() && s.glyphs.empty();
}

// The size is tested first, because front() on an empty list is undefined.
bool isSinglePicture(const LassoDrawObject& s) {
  return s.textOrPictures.size() == 1 && s.textOrPictures.front()->textOrPictureInfo.type == EDrawType::picture &&
         s.drawPaths.empty() && s.tapes.empty() && s.glyphs.empty();
}

}  // namespace

// The order of insertion is the order on the bar. A single picture that cannot be styled gives
// copy, delete, lock; a single tape that can be gives flip, copy, style, delete.
QStringList ToolLasso::selectionToolbarLabels(const LassoDrawObject& selection) {
  QStringList labels;
  if (isSingleTape(selection)) labels << flipLabel;
  labels << copyLabel;
  if (LassoStyleEdit::canStyle(selection)) labels << styleLabel;
  labels << deleteLabel;
  if (isSinglePicture(selection)) labels << lockLabel;
  return labels;
}

FloatingToolBar* ToolLasso::toolbar() const { return _toolbar.data(); }

// The bar's own callback calls this, so the widget is deleted later rather than under the running
// callback. Clearing the pointer at once makes toolbar() return null before the deletion happens.
void ToolLasso::_hideToolbar() {
  if (_toolbar) {
    _toolbar->hide();
    _toolbar->deleteLater();
  }
  _toolbar.clear();
}

void ToolLasso::_showSelectionToolbarIfNeeded(QWidget* context, QPointF pointer, const QString& filePathName,
                                              PdfViewerController& controller, int viewportIndex) {
  const LassoToolData* data = _data(viewportIndex);
  if (!context || !data || data->selection.isEmpty() || !data->frame.center) return;
  // The target box ignores the frame's angle. A centre of (100, 200) with width 40 and height 20
  // gives the corners (80, 190) and (120, 210), which are then mapped to the screen. If either
  // corner cannot be mapped, an empty box at the pointer is used.
  const QPointF half(data->frame.width / 2, data->frame.height / 2);
  const auto topLeft = controller.documentToGlobal(*data->frame.center - half);
  const auto bottomRight = controller.documentToGlobal(*data->frame.center + half);
  const QRectF target = topLeft && bottomRight ? QRectF(*topLeft, *bottomRight) : QRectF(pointer, QSizeF(0, 0));
  _hideToolbar();
  // The callback holds the tool weakly, so a press on a bar that outlives the tool does nothing.
  std::weak_ptr<ToolLasso> weak = shared_from_this();
  PdfViewerController* viewer = &controller;
  QPointer<QWidget> guard(context);
  _toolbar = new FloatingToolBar(*context, selectionToolbarLabels(data->selection), target,
                                 [weak, guard, filePathName, viewer, viewportIndex](const QString& label) {
                                   const auto self = weak.lock();
                                   if (!self) return;
                                   self->_hideToolbar();
                                   // The coroutine takes the label, path and guard by value,
                                   // because the bar and the captures of this callback are
                                   // destroyed while it may still be waiting.
                                   tk::detach(self->_runToolbarAction(guard, label, filePathName, viewer, viewportIndex));
                                 });
  _toolbar->show();
  _toolbar->raise();
}

QCoro::Task<void> ToolLasso::_offerPasteAsync(QPointer<QWidget> context, QPointF tap, QString filePathName,
                                              PdfViewerController* controller) {
  auto self = shared_from_this();
  // The context and the viewer are tested after the clipboard answers, as the page may close
  // during the wait. The context comes first, so the raw viewer pointer is not touched once the
  // widget is gone.
  if (!co_await _pasteHelper->hasPasteContentAsync() || !context || !controller->isReady()) co_return;
  _showEmptyClickToolbar(*context, tap, filePathName, *controller);
}

void ToolLasso::_showEmptyClickToolbar(QWidget& context, QPointF tap, const QString& filePathName,
                                       PdfViewerController& controller) {
  _hideToolbar();
  std::weak_ptr<ToolLasso> weak = shared_from_this();
  PdfViewerController* viewer = &controller;
  // A box of 5 by 5 centred on the tap: a tap at (100, 50) gives (97.5, 47.5) to (102.5, 52.5).
  const QRectF target(tap - QPointF(2.5, 2.5), QSizeF(5, 5));
  QPointer<QWidget> guard(&context);
  // With a single label on the bar, the callback has no need to look at which one was pressed.
  _toolbar = new FloatingToolBar(context, {pasteLabel}, target, [weak, guard, tap, filePathName, viewer](const QString&) {
    const auto self = weak.lock();
    if (!self) return;
    self->_hideToolbar();
    tk::detach(self->_pasteAsync(guard, tap, filePathName, viewer), QStringLiteral("pasting"));
  });
}

QCoro::Task<void> ToolLasso::_pasteAsync(QPointer<QWidget> context, QPointF tap, QString filePathName,
                                         PdfViewerController* controller) {
  auto self = shared_from_this();
  if (!context || !co_await _pasteHelper->pasteAtGlobalPositionAsync(tap, filePathName, *controller)) co_return;
  // The page view owns the viewer: gone with it, nothing is repainted.
  if (!context || !controller->isReady()) co_return;
  _repaint(*controller);
  // Using the context as the timer's receiver drops the callback if the widget is destroyed within
  // the 80 ms, so the captured viewer pointer is not used after it.
  QTimer::singleShot(pasteRepaintDelayMs, context.data(), [controller] {
    if (controller->isReady()) controller->pdfDrawRefresh();
  });
}

// A label that matches no branch does nothing, and the success flags of the actions are not passed
// on. The context is handed only to style editing.
QCoro::Task<void> ToolLasso::_runToolbarAction(QPointer<QWidget> context, QString label, QString filePathName,
                                               PdfViewerController* controller, int viewportIndex) {
  auto self = shared_from_this();
  if (label == lockLabel) {
    co_await lockSelectionAsync(*controller, viewportIndex);
  } else if (label == flipLabel) {
    co_await flipSelectedTapeAsync(*controller, viewportIndex);
  } else if (label == copyLabel) {
    co_await copySelectionAsync(*controller, viewportIndex);
  } else if (label == deleteLabel) {
    co_await deleteSelectionAsync(filePathName, *controller, viewportIndex);
  } else if (label == styleLabel) {
    co_await startStyleEditingAsync(context, *controller, viewportIndex);
  }
}

QCoro::Task<bool> ToolLasso::deleteSelectionAsync(QString filePathName, PdfViewerController& controller,
                                                  int viewportIndex) {
  auto self = shared_from_this();
  LassoToolData* data = _data(viewportIndex);
  if (!data || data->selection.isEmpty() || !_commandManager || !_ensureSelectedObjectsEditable(*data)) co_return false;
  const LassoDrawObject& selection = data->selection;
  // The whole selection goes to the command manager as one group. Three strokes, two pictures and
  // one tape make four commands: one for the strokes, one for each picture and one for the tapes.
  CommandGroup group;
  if (!selection.drawPaths.empty()) {
    // The strokes share one command that takes its document from the first stroke, so they must
    // belong to the same document. Tapes carry their own document in each key.
    QStringList ids;
    for (const auto& stroke : selection.drawPaths) ids << stroke->id;
    group.push_back(std::make_shared<CommandDeleteDrawPath>(selection.drawPaths.front()->filePathName, ids));
  }
  for (const auto& object : selection.textOrPictures)
    group.push_back(std::make_shared<CommandDeletePictureOrText>(filePathName, object->textOrPictureInfo.id));
  if (!selection.tapes.empty()) {
    std::vector<TapeKey> keys;
    for (const Tape& tape : selection.tapes) keys.push_back({tape.filePathName, tape.id});
    group.push_back(std::make_shared<CommandDeleteTape>(std::move(keys)));
  }
  // When nothing was deleted, this returns before the selection is touched.
  if (group.empty() || !co_await _commandManager->excuteAllActionAsync(std::move(group))) co_return false;
  // The reference to the selection is not used past the wait. If the viewport has closed, the
  // deletion still succeeded, hence true.
  data = _data(viewportIndex);
  if (!data) co_return true;
  // What is deleted must not be stored again by the clearing.
  data->selectionDirty = false;
  _clearSelection(*data);
  _repaint(controller);
  co_return true;
}

QCoro::Task<bool> ToolLasso::lockSelectionAsync(PdfViewerController& controller, int viewportIndex) {
  auto self = shared_from_this();
  LassoToolData* data = _data(viewportIndex);
  if (!data || data->selection.textOrPictures.size() != 1 || !_commandManager) co_return false;
  // Locking changes the item, which a locked layer does not allow.
  if (!_ensureSelectedObjectsEditable(*data)) co_return false;
  // A copy, because the selection may be replaced while the command runs.
  const TextOrPictureInfo record = data->selection.textOrPictures.front()->textOrPictureInfo;
  if (!co_await _commandManager->commandUpdateDrawObjectLockedAsync(record.id, record.filePathName, true)) co_return false;
  if ((data = _data(viewportIndex))) _clearSelection(*data);
  _repaint(controller);
  co_return true;
}

QCoro::Task<bool> ToolLasso::flipSelectedTapeAsync(PdfViewerController& controller, int viewportIndex) {
  auto self = shared_from_this();
  LassoToolData* data = _data(viewportIndex);
  if (!data || data->selection.tapes.size() != 1 || !_tapeController || !_ensureSelectedObjectsEditable(*data))
    co_return false;
  const Tape selected = data->selection.tapes.front();
  // The record to write back comes from the store and only its isVisual changes, so a move of the
  // selected tape that is not stored yet is not written along with the flip.
  auto stored = _tapeController->getTape(selected.filePathName, selected.id);
  if (!stored) co_return false;
  // Covering and revealing is no edit of the page: it makes no undo step.
  stored->isVisual = !selected.isVisual;
  if (!co_await _tapeController->updateTapesAsync({*stored})) co_return false;
  // The selected tape follows only after the store has accepted the change, so a failed update
  // leaves the painted tape as it was. The list is tested again because the selection can change
  // during the wait.
  if ((data = _data(viewportIndex)) && !data->selection.tapes.empty()) data->selection.tapes.front().isVisual = stored->isVisual;
  _repaint(controller);
  co_return true;
}

// Copying alters no item, so there is no check for a locked layer.
QCoro::Task<bool> ToolLasso::copySelectionAsync(PdfViewerController& controller, int viewportIndex) {
  auto self = shared_from_this();
  const LassoToolData* data = _data(viewportIndex);
  if (!data || data->selection.isEmpty()) co_return false;
  const QString folder = _studySetFolder();
  ClipboardPayloadFactory::PictureBytes bytes;
  // Every object adds one entry, even if it has no file that opens, so positions match the
  // selection. Three objects with an unreadable second file give bytes, an empty optional, bytes.
  for (const auto& object : data->selection.textOrPictures) {
    std::optional<QByteArray> picture;
    if (const auto path = object->textOrPictureInfo.resolvePicturePath(folder)) {
      QFile file(*path);
      if (file.open(QIODevice::ReadOnly)) picture = file.readAll();
    }
    bytes.push_back(picture);
  }
  // The payload is complete before the wait, so the viewport data is not needed afterwards. The
  // callback lets the factory turn page positions into document positions.
  const auto payload = ClipboardPayloadFactory::buildSelectionPayload(
      data->frame.center.value_or(QPointF()), bytes, data->selection.objectRecords(), data->selection.drawPaths,
      data->selection.glyphs, [&controller](QPointF point, qint64 page) { return controller.defaultToDocument(point, int(page)); },
      data->selection.tapes);
  co_await Clipboard::setObjectPayloadAsync(payload);
  _repaint(controller);
  co_return true;
}
