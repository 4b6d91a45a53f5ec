/*
 * Deletes a card in reversible steps (card record, canvas drawings, link containers) and touches
 * the picture files only once those steps have succeeded. What undo needs is gathered on the way:
 * the card object, its review data and the canvas snapshot before the steps, the picture bytes
 * after them. Undo runs its own chain from these fields, so it refuses to start before a run has
 * found the card.
 */
#include "pages/command/command_delete_card.h"

#include "controllers/pdf_card_controller.h"
#include "pages/command/card_canvas_delete_support.h"
#include "pages/command/card_content_link_containers.h"
#include "pages/command/card_review_data.h"
#include "pages/command/card_store_lookup.h"
#include "pages/command/command_viewer_refresh.h"
#include "pages/command/rect_extract_picture.h"
#include "base/registered_controller.h"
#include "pages/command/reversible_steps.h"

#include <QFile>
#include <QSet>

CommandDeleteCard::CommandDeleteCard(QString cardId)
    : cardController(registeredController<PdfCardController>()), cardId(std::move(cardId)) {}

QCoro::Task<bool> CommandDeleteCard::excuteAsync() {
  // Looked up again on every run, so a redo works on the card object loaded at that time.
  docCardExHasDelete = cardController ? loadedCard(*cardController, cardId) : nullptr;
  if (!docCardExHasDelete) co_return false;
  reviewSnapshot = co_await card_review_data::captureAsync(docCardExHasDelete->card);
  // Taken once, before the first delete; a redo deletes by this same snapshot instead of
  // collecting again.
  if (!_canvasSnapshotTaken) {
    canvasSnapshot = co_await CardCanvasDeleteSupport::collectForContentsAsync(docCardExHasDelete->contents);
    _canvasSnapshotTaken = true;
  }
  const auto contents = _contentRecords();
  ReversibleSteps steps;
  // Each step is paired with the action that reverses it. The link containers come last and carry
  // none, because no later step can fail after them.
  steps
      .then([this] { return cardController->deleteCardAsync(cardId); },
            [this]() -> QCoro::Task<void> {
              // Review data goes back only once the card itself has been added again.
              if (co_await cardController->addNewDocCardAsync(docCardExHasDelete)) {
                co_await card_review_data::restoreAsync(reviewSnapshot);
              }
            })
      .then([this] { return CardCanvasDeleteSupport::deleteAsync(canvasSnapshot); },
            [this]() -> QCoro::Task<void> { co_await CardCanvasDeleteSupport::restoreAsync(canvasSnapshot); })
      .then([contents] { return card_content_link_containers::removeAsync(contents); });
  if (!co_await steps.runAsync()) co_return false;
  // File removal has no reverse action here, so it waits until no step can fail any more; a failed
  // run leaves the pictures alone.
  co_await _deletePicturesAsync();
  _repaint();
  co_return true;
}

QCoro::Task<bool> CommandDeleteCard::undoAsync() {
  if (!cardController || !docCardExHasDelete) co_return false;
  const auto contents = _contentRecords();
  ReversibleSteps steps;
  // The card is added before its canvas drawings and its review data. The review data is last and
  // so needs no reverse action.
  steps
      .then([contents] { return card_content_link_containers::addAsync(contents); },
            [contents]() -> QCoro::Task<void> { co_await card_content_link_containers::removeAsync(contents); })
      .then([this] { return _restorePicturesAsync(); }, [this] { return _deleteRestoredPicturesAsync(); })
      .then([this] { return cardController->addNewDocCardAsync(docCardExHasDelete); },
            [this]() -> QCoro::Task<void> { co_await cardController->deleteCardAsync(cardId); })
      .then([this] { return CardCanvasDeleteSupport::restoreAsync(canvasSnapshot); },
            [this]() -> QCoro::Task<void> { co_await CardCanvasDeleteSupport::deleteAsync(canvasSnapshot); })
      .then([this] { return card_review_data::restoreAsync(reviewSnapshot); });
  if (!co_await steps.runAsync()) co_return false;
  _repaint();
  co_return true;
}

std::vector<DocCardContent> CommandDeleteCard::_contentRecords() const {
  std::vector<DocCardContent> records;
  for (const auto& content : docCardExHasDelete->contents) records.push_back(content->content);
  return records;
}

QCoro::Task<void> CommandDeleteCard::_deletePicturesAsync() {
  deletedPictures.clear();
  for (const DocCardContent& content : _contentRecords()) {
    const auto path = co_await RectExtractPicture::resolveExtractionPathAsync(content);
    // The bytes are read before the file can go. A picture without a path or readable bytes is not
    // removed, since undo would have nothing to write back.
    const auto bytes = path ? RectExtractPicture::read(*path) : std::nullopt;
    // A picture another content shares stays, and so is nothing to restore.
    if (bytes && co_await RectExtractPicture::removeUnlessSharedAsync(content, *path)) {
      deletedPictures.push_back({*bytes, *path});
    }
  }
}

// A picture that cannot be written back is passed over: the card is worth
// more than one of its images.
QCoro::Task<bool> CommandDeleteCard::_restorePicturesAsync() const {
  for (const auto& picture : deletedPictures) RectExtractPicture::write(picture.path, picture.data);
  co_return true;
}

// Reverses the picture step when a later step of undo fails. deletedPictures keeps its entries, so
// another undo still has the bytes.
QCoro::Task<void> CommandDeleteCard::_deleteRestoredPicturesAsync() const {
  for (const auto& picture : deletedPictures) RectExtractPicture::restore(picture.path, std::nullopt);
  co_return;
}

void CommandDeleteCard::_repaint() const {
  // A set, so each document is refreshed once: three contents in one document and one in another
  // give two refreshes.
  QSet<QString> documents;
  for (const auto& content : docCardExHasDelete->contents) documents.insert(content->content.filePathName);
  for (const QString& filePathName : documents) refreshViewersOf(filePathName);
}
