/*
 * Replaces the text of one typed card content and has the nodes of its card measured again. The
 * run notes the old text and the card id before writing, and undo writes the old text back through
 * the same helper.
 */
#include "pages/command/command_update_text_input_content.h"

#include "controllers/pdf_card_controller.h"
#include "pages/command/card_node_refresh.h"
#include "pages/command/card_store_lookup.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandUpdateTextInputContent::excuteAsync() {
  const auto cards = registeredController<PdfCardController>();
  const auto content = cards ? loadedContent(*cards, contentId) : nullptr;
  // A content that is not loaded, or is of another type than textInput, is refused before the old
  // values are overwritten.
  if (!content || content->content.type != EPickType::textInput) co_return false;
  oldText = content->content.pickText;
  oldStyledTextJson = content->content.styledTextJson;
  cardId = content->content.cardId;
  co_return co_await _writeAsync(text, styledTextJson);
}

QCoro::Task<bool> CommandUpdateTextInputContent::undoAsync() { return _writeAsync(oldText, oldStyledTextJson); }

QCoro::Task<bool> CommandUpdateTextInputContent::_writeAsync(QString plainText, QString styled) {
  const auto cards = registeredController<PdfCardController>();
  if (!cards || !co_await cards->updateTextInputContentAsync(contentId, std::move(plainText), std::move(styled))) {
    co_return false;
  }
  remeasureRegisteredCardNodes(cardId);
  co_return true;
}
