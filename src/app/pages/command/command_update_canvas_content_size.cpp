/*
 * Resizes a canvas content through the card store and then remeasures the card's nodes. Both
 * directions share one write, and a run must come first because it fills the old size and the card
 * id.
 */
#include "pages/command/command_update_canvas_content_size.h"

#include "pages/command/card_node_refresh.h"
#include "pages/command/card_store_lookup.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandUpdateCanvasContentSize::excuteAsync() {
  const auto cards = registeredController<PdfCardController>();
  const auto content = cards ? loadedContent(*cards, contentId) : nullptr;
  // Refused before any field changes, so the values of an earlier run survive.
  if (!content || content->content.type != EPickType::canvas) co_return false;
  oldSize = previousSize;
  cardId = content->content.cardId;
  co_return co_await _writeAsync(newSize);
}

QCoro::Task<bool> CommandUpdateCanvasContentSize::undoAsync() { return _writeAsync(oldSize); }

QCoro::Task<bool> CommandUpdateCanvasContentSize::_writeAsync(QSizeF size) {
  const auto cards = registeredController<PdfCardController>();
  if (!cards || !co_await cards->updateCanvasContentSizeAsync(contentId, size)) co_return false;
  remeasureRegisteredCardNodes(cardId);
  co_return true;
}
