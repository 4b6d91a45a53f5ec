/*
 * Recolours a card with its contents and restores them on undo. A run records the card's colour
 * and one colour per content id, writes through the card store, then refreshes the open viewers
 * and the card's nodes; undo sends the recorded colours along the same route.
 */
#include "pages/command/command_update_card_color.h"

#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/card_node_refresh.h"
#include "pages/command/card_store_lookup.h"

#include <QSet>

QCoro::Task<bool> CommandUpdateCardColor::excuteAsync() {
  const auto card = cards ? loadedCard(*cards, cardId) : nullptr;
  if (!card) co_return false;
  oldCardColor = card->card.color;
  oldContentColors.clear();
  for (const auto& content : card->contents) oldContentColors.insert(content->content.id, content->content.color);
  // No colour map goes along here; undo passes the one filled above, keyed by content id.
  if (!co_await cards->updateCarColorAsync(cardId, color, std::nullopt)) co_return false;
  _refresh(*card);
  co_return true;
}

QCoro::Task<bool> CommandUpdateCardColor::undoAsync() {
  const auto card = cards ? loadedCard(*cards, cardId) : nullptr;
  if (!card || !co_await cards->updateCarColorAsync(cardId, oldCardColor, oldContentColors)) co_return false;
  _refresh(*card);
  co_return true;
}

void CommandUpdateCardColor::_refresh(const DocCardWithDetail& card) const {
  if (documents) {
    QSet<PdfViewerController*> refreshed;
    for (const auto& content : card.contents) {
      // Contents may share a document: two in one file shown by one viewer still give one redraw.
      for (const auto& viewer : documents->getPdfViewerControllers(content->content.filePathName)) {
        if (!viewer || refreshed.contains(viewer.get())) continue;
        refreshed.insert(viewer.get());
        if (viewer->isReady()) viewer->pdfDrawRefresh();
      }
    }
  }
  if (mindMaps) remeasureCardNodes(*mindMaps, cardId, CardNodeRepaint::linesAndNodes);
}
