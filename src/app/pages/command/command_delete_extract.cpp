/*
 * Removes one content from its card, then its canvas drawings and its link container entries, as a
 * chain of reversible steps. The picture file and the mind map nodes follow only after the chain
 * has succeeded. Undo inserts the content again with the held card object, restores the rest from
 * the snapshots, and writes the picture last.
 */
#include "pages/command/command_delete_extract.h"

#include "controllers/pdf_card_controller.h"
#include "pages/command/card_canvas_delete_support.h"
#include "pages/command/card_content_link_containers.h"
#include "pages/command/card_node_refresh.h"
#include "pages/command/card_review_data.h"
#include "pages/command/rect_extract_picture.h"
#include "base/registered_controller.h"
#include "pages/command/reversible_steps.h"

namespace {

void remeasureLines(const QString& cardId) {
  if (const auto mindMaps = registeredController<MindMapController>()) {
    remeasureCardNodes(*mindMaps, cardId, CardNodeRepaint::lines);
  }
}

}  // namespace

QCoro::Task<bool> CommandDeleteExtract::excuteAsync() {
  const auto cards = registeredController<PdfCardController>();
  const QString contentId = content->content.id;
  // A content its card no longer lists is refused before anything is captured or changed.
  if (!cards || !card->card.contentIds.contains(contentId)) co_return false;
  // Collected once, while the drawings are still there; a redo reuses it.
  if (!_canvasSnapshotTaken) {
    canvasSnapshot = co_await CardCanvasDeleteSupport::collectForContentsAsync({content});
    _canvasSnapshotTaken = true;
  }
  // Cleared first, so that a redo on a card with other contents left does not carry review data
  // from an earlier run. With one content id the data is captured, with two or more it stays
  // empty. This has to happen before the delete.
  reviewSnapshot.reset();
  if (card->card.contentIds.size() == 1) reviewSnapshot = co_await card_review_data::captureAsync(card->card);
  ReversibleSteps steps;
  steps
      .then([cards, contentId] { return cards->deleteCardContentAsync(contentId); },
            [this, cards]() -> QCoro::Task<void> {
              // Review data follows only when the content is back, as it belongs to the card that
              // the insert brings back.
              if (co_await cards->insertCardContentAsync(content, card)) {
                co_await card_review_data::restoreAsync(reviewSnapshot);
              }
            })
      .then([this] { return CardCanvasDeleteSupport::deleteAsync(canvasSnapshot); },
            [this]() -> QCoro::Task<void> { co_await CardCanvasDeleteSupport::restoreAsync(canvasSnapshot); })
      .then([this] { return card_content_link_containers::removeAsync({content->content}); });
  if (!co_await steps.runAsync()) co_return false;
  if (const auto path = co_await RectExtractPicture::resolveExtractionPathAsync(content->content)) {
    // Read before the removal below. A failed read leaves the bytes of an earlier run in place.
    if (const auto bytes = RectExtractPicture::read(*path)) pictureBytes = bytes;
    co_await RectExtractPicture::removeUnlessSharedAsync(content->content, *path);
  }
  remeasureLines(card->card.id);
  co_return true;
}

QCoro::Task<bool> CommandDeleteExtract::undoAsync() {
  const auto cards = registeredController<PdfCardController>();
  if (!cards) co_return false;
  const QString contentId = content->content.id;
  ReversibleSteps steps;
  // The content comes first because the later steps restore what hangs on it. The containers are
  // last and need no reverse action.
  steps
      .then([this, cards] { return cards->insertCardContentAsync(content, card); },
            [cards, contentId]() -> QCoro::Task<void> { co_await cards->deleteCardContentAsync(contentId); })
      .then([this] { return card_review_data::restoreAsync(reviewSnapshot); })
      .then([this] { return CardCanvasDeleteSupport::restoreAsync(canvasSnapshot); },
            [this]() -> QCoro::Task<void> { co_await CardCanvasDeleteSupport::deleteAsync(canvasSnapshot); })
      .then([this] { return card_content_link_containers::addAsync({content->content}); });
  if (!co_await steps.runAsync()) co_return false;
  // The picture is outside the chain: without bytes or a path it is passed over and undo still
  // succeeds.
  if (pictureBytes) {
    if (const auto path = co_await RectExtractPicture::resolveExtractionPathAsync(content->content)) {
      RectExtractPicture::write(*path, *pictureBytes);
    }
  }
  remeasureLines(card->card.id);
  co_return true;
}
