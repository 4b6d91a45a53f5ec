/*
 * Changes the display style of one card content, then refreshes the viewers of its document and
 * remeasures its card's nodes. A run looks the content up by id and takes the file name and card
 * id from it, so undo can write and refresh without another lookup.
 */
#include "pages/command/command_update_content_extract_style.h"

#include "controllers/pdf_card_controller.h"
#include "pages/command/card_node_refresh.h"
#include "pages/command/card_store_lookup.h"
#include "pages/command/command_viewer_refresh.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandUpdateContentExtractStyle::excuteAsync() {
  const auto cards = registeredController<PdfCardController>();
  const auto content = cards ? loadedContent(*cards, contentId) : nullptr;
  if (!content) co_return false;
  // May be empty when the content had no style set; undo then writes that empty value back.
  oldExtractStyle = content->content.extractDisplayStyle;
  filePathName = content->content.filePathName;
  cardId = content->content.cardId;
  co_return co_await _writeAsync(extractStyle);
}

QCoro::Task<bool> CommandUpdateContentExtractStyle::undoAsync() { return _writeAsync(oldExtractStyle); }

QCoro::Task<bool> CommandUpdateContentExtractStyle::_writeAsync(std::optional<EExtractDisplayStyle> style) {
  const auto cards = registeredController<PdfCardController>();
  if (!cards || !co_await cards->updateContentExtractStyleAsync(contentId, style)) co_return false;
  refreshViewersOf(filePathName);
  remeasureRegisteredCardNodes(cardId);
  co_return true;
}
