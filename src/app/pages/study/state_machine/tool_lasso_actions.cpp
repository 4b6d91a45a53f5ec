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
#include "toolkit/async/detach.h"
#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_payload_factory.h"

#include <QFile>

namespace {

const QString flipLabel = QStringLiteral("翻转");
const QString copyLabel = QStringLiteral("复制");
const QString styleLabel = QStringLiteral("样式");
const QString deleteLabel = QStringLiteral("删除");
const QString lockLabel = QStringLiteral("锁定");

bool isSingleTape(const LassoDrawObject& s) {
  return s.tapes.size() == 1 && s.drawPaths.empty() && s.textOrPictures.empty() && s.glyphs.empty();
}

bool isSinglePicture(const LassoDrawObject& s) {
  return s.textOrPictures.size() == 1 && s.textOrPictures.front()->textOrPictureInfo.type == EDrawType::picture &&
         s.drawPaths.empty() && s.tapes.empty() && s.glyphs.empty();
}

bool canStyle(const LassoDrawObject& s) {
  return (!s.drawPaths.empty() || !s.glyphs.empty()) && s.textOrPictures.empty() && s.tapes.empty();
}

}  // namespace

QStringList ToolLasso::selectionToolbarLabels(const LassoDrawObject& selection) {
  QStringList labels;
  if (isSingleTape(selection)) labels << flipLabel;
  labels << copyLabel;
  if (canStyle(selection)) labels << styleLabel;
  labels << deleteLabel;
  if (isSinglePicture(selection)) labels << lockLabel;
  return labels;
}

FloatingToolBar* ToolLasso::toolbar() const { return _toolbar.data(); }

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
  const QPointF half(data->frame.width / 2, data->frame.height / 2);
  const auto topLeft = controller.documentToGlobal(*data->frame.center - half);
  const auto bottomRight = controller.documentToGlobal(*data->frame.center + half);
  const QRectF target = topLeft && bottomRight ? QRectF(*topLeft, *bottomRight) : QRectF(pointer, QSizeF(0, 0));
  _hideToolbar();
  std::weak_ptr<ToolLasso> weak = shared_from_this();
  PdfViewerController* viewer = &controller;
  _toolbar = new FloatingToolBar(*context, selectionToolbarLabels(data->selection), target,
                                 [weak, filePathName, viewer, viewportIndex](const QString& label) {
                                   const auto self = weak.lock();
                                   if (!self) return;
                                   self->_hideToolbar();
                                   tk::detach(self->_runToolbarAction(label, filePathName, viewer, viewportIndex));
                                 });
  _toolbar->show();
  _toolbar->raise();
}

QCoro::Task<void> ToolLasso::_runToolbarAction(QString label, QString filePathName, PdfViewerController* controller,
                                               int viewportIndex) {
  auto self = shared_from_this();
  if (label == lockLabel) {
    co_await lockSelectionAsync(*controller, viewportIndex);
  } else if (label == flipLabel) {
    co_await flipSelectedTapeAsync(*controller, viewportIndex);
  } else if (label == copyLabel) {
    co_await copySelectionAsync(*controller, viewportIndex);
  } else if (label == deleteLabel) {
    co_await deleteSelectionAsync(filePathName, *controller, viewportIndex);
  } else if (label == styleLabel && _layerController) {
    // The style panel is not part of this build: say so instead of pretending.
    _layerController->showInteractionHint(QStringLiteral("样式调整暂不可用"));
  }
}

QCoro::Task<bool> ToolLasso::deleteSelectionAsync(QString filePathName, PdfViewerController& controller,
                                                  int viewportIndex) {
  auto self = shared_from_this();
  LassoToolData* data = _data(viewportIndex);
  if (!data || data->selection.isEmpty() || !_commandManager || !_ensureSelectedObjectsEditable(*data)) co_return false;
  const LassoDrawObject& selection = data->selection;
  CommandGroup group;
  if (!selection.drawPaths.empty()) {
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
  if (group.empty() || !co_await _commandManager->excuteAllActionAsync(std::move(group))) co_return false;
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
  auto stored = _tapeController->getTape(selected.filePathName, selected.id);
  if (!stored) co_return false;
  // Covering and revealing is no edit of the page: it makes no undo step.
  stored->isVisual = !selected.isVisual;
  if (!co_await _tapeController->updateTapesAsync({*stored})) co_return false;
  if ((data = _data(viewportIndex)) && !data->selection.tapes.empty()) data->selection.tapes.front().isVisual = stored->isVisual;
  _repaint(controller);
  co_return true;
}

QCoro::Task<bool> ToolLasso::copySelectionAsync(PdfViewerController& controller, int viewportIndex) {
  auto self = shared_from_this();
  const LassoToolData* data = _data(viewportIndex);
  if (!data || data->selection.isEmpty()) co_return false;
  const QString folder = _studySetFolder();
  ClipboardPayloadFactory::PictureBytes bytes;
  for (const auto& object : data->selection.textOrPictures) {
    std::optional<QByteArray> picture;
    if (const auto path = object->textOrPictureInfo.resolvePicturePath(folder)) {
      QFile file(*path);
      if (file.open(QIODevice::ReadOnly)) picture = file.readAll();
    }
    bytes.push_back(picture);
  }
  const auto payload = ClipboardPayloadFactory::buildSelectionPayload(
      data->frame.center.value_or(QPointF()), bytes, data->selection.objectRecords(), data->selection.drawPaths,
      data->selection.glyphs, [&controller](QPointF point, qint64 page) { return controller.defaultToDocument(point, int(page)); },
      data->selection.tapes);
  co_await Clipboard::setObjectPayloadAsync(payload);
  _repaint(controller);
  co_return true;
}
