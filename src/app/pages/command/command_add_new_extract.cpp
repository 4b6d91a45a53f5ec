/*
 * Adds a content to a card and takes it away again as a chain of reversible steps. Adding writes
 * the picture file first, then handles the content, its canvas drawings and the link containers;
 * undo removes them in that order and deals with the picture last. The first undo fills
 * canvasSnapshot, and the picture bytes if none were given, for the redo to use.
 */
#include "pages/command/command_add_new_extract.h"

#include "controllers/mind_map_controller.h"
#include "controllers/pdf_card_controller.h"
#include "pages/command/card_canvas_delete_support.h"
#include "pages/command/card_content_link_containers.h"
#include "pages/command/card_node_refresh.h"
#include "pages/command/command_viewer_refresh.h"
#include "pages/command/rect_extract_picture.h"
#include "base/registered_controller.h"
#include "pages/command/reversible_steps.h"
#include "base/stack_trace.h"

#include <QDebug>
#include <QFile>

CommandAddNewExtract::CommandAddNewExtract(std::shared_ptr<DocCardContentEx> content,
                                           std::shared_ptr<DocCardWithDetail> card,
                                           std::optional<QByteArray> rectExtractPictureFile)
    : card(std::move(card)),
      content(std::move(content)),
      rectExtractPictureFile(std::move(rectExtractPictureFile)),
      cardController(registeredController<PdfCardController>()) {}

QCoro::Task<bool> CommandAddNewExtract::excuteAsync() {
  if (!cardController) co_return false;
  // Forgets what an earlier run wrote, so that a failure now can't delete a file this run did not
  // create.
  _writtenPicture.reset();
  if (!co_await _writePictureAsync()) co_return false;
  const QString contentId = content->content.id;
  // The last step has no reversal because no step after it can fail. On a first run canvasSnapshot
  // is normally still empty, as it is undo that collects it.
  ReversibleSteps steps;
  steps
      .then([this] { return cardController->insertCardContentAsync(content, card); },
            [this, contentId]() -> QCoro::Task<void> { co_await cardController->deleteCardContentAsync(contentId); })
      .then([this] { return CardCanvasDeleteSupport::restoreAsync(canvasSnapshot); },
            [this]() -> QCoro::Task<void> { co_await CardCanvasDeleteSupport::deleteAsync(canvasSnapshot); })
      .then([this] { return card_content_link_containers::addAsync({content->content}); });
  if (!co_await steps.runAsync()) {
    _deleteWrittenPicture();
    co_return false;
  }
  _refresh();
  co_return true;
}

QCoro::Task<bool> CommandAddNewExtract::undoAsync() {
  if (!cardController) co_return false;
  // Collected before the steps below delete the drawings, and only once: later undos work with the
  // same snapshot.
  if (!_canvasSnapshotTaken) {
    canvasSnapshot = co_await CardCanvasDeleteSupport::collectForContentsAsync({content});
    _canvasSnapshotTaken = true;
  }
  const QString contentId = content->content.id;
  ReversibleSteps steps;
  steps
      .then([this, contentId] { return cardController->deleteCardContentAsync(contentId); },
            [this]() -> QCoro::Task<void> { co_await cardController->insertCardContentAsync(content, card); })
      .then([this] { return CardCanvasDeleteSupport::deleteAsync(canvasSnapshot); },
            [this]() -> QCoro::Task<void> { co_await CardCanvasDeleteSupport::restoreAsync(canvasSnapshot); })
      .then([this] { return card_content_link_containers::removeAsync({content->content}); });
  if (!co_await steps.runAsync()) co_return false;
  // Left until the steps have succeeded, so that a failed undo doesn't touch the picture file.
  co_await _takePictureAwayAsync();
  _refresh();
  co_return true;
}

QCoro::Task<bool> CommandAddNewExtract::_writePictureAsync() {
  // Having no picture to write counts as success, as does any content that is not a rectangle
  // extraction.
  if (!rectExtractPictureFile || content->content.type != EPickType::rectangleExtract) co_return true;
  const auto path = co_await RectExtractPicture::resolvePathAsync(content->content);
  if (!path) co_return false;
  // This file is not noted in _writtenPicture, so a later failure leaves it alone.
  if (QFile::exists(*path)) co_return true;
  // Noted before the write, so that a partly written file is cleaned up too.
  _writtenPicture = *path;
  if (RectExtractPicture::write(*path, *rectExtractPictureFile)) co_return true;
  qWarning().noquote()
      << QStringLiteral("保存摘录图片失败: contentId=%1 %2\n%3").arg(content->content.id, *path, StackTrace::current());
  _deleteWrittenPicture();
  co_return false;
}

void CommandAddNewExtract::_deleteWrittenPicture() {
  if (_writtenPicture) RectExtractPicture::restore(*_writtenPicture, std::nullopt);
  _writtenPicture.reset();
}

QCoro::Task<void> CommandAddNewExtract::_takePictureAwayAsync() {
  const auto path = co_await RectExtractPicture::resolveExtractionPathAsync(content->content);
  if (!path || !QFile::exists(*path)) co_return;
  // Must come before the removal, since redo may have to write the file again from these bytes.
  // Bytes already held are not replaced.
  if (!rectExtractPictureFile) rectExtractPictureFile = RectExtractPicture::read(*path);
  co_await RectExtractPicture::removeUnlessSharedAsync(content->content, *path);
}

void CommandAddNewExtract::_refresh() const {
  refreshViewersOf(content->content.filePathName, ViewerRefresh::invalidate);
  remeasureRegisteredCardNodes(card->card.id);
}
