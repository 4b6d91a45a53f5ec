/*
 * Stores one of two recorded content orders for a card, then remeasures the nodes that show it.
 * Run and undo share one helper.
 */
#include "pages/command/command_reorder_card_contents.h"

#include "controllers/pdf_card_controller.h"
#include "pages/command/card_node_refresh.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandReorderCardContents::excuteAsync() { return _orderAsync(newContentIds); }

QCoro::Task<bool> CommandReorderCardContents::undoAsync() { return _orderAsync(oldContentIds); }

QCoro::Task<bool> CommandReorderCardContents::_orderAsync(QStringList contentIds) const {
  const auto cards = registeredController<PdfCardController>();
  // A missing controller or a refused write ends here, before nodes are remeasured.
  if (!cards || !co_await cards->reorderCardContentsAsync(cardId, std::move(contentIds))) co_return false;
  remeasureRegisteredCardNodes(cardId);
  co_return true;
}
