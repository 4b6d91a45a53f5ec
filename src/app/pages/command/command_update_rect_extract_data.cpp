/*
 * Updates a rectangle extract's data, position and picture file as one change. A run saves the old
 * values and picture, writes the store, then the file; undo restores them in the same order.
 * Success ends with a refresh of the content, its viewers and its card's nodes.
 */
#include "pages/command/command_update_rect_extract_data.h"

#include "controllers/pdf_card_controller.h"
#include "pages/command/card_node_refresh.h"
#include "pages/command/card_store_lookup.h"
#include "pages/command/command_viewer_refresh.h"
#include "pages/command/rect_extract_picture.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandUpdateRectExtractData::excuteAsync() {
  const auto cards = registeredController<PdfCardController>();
  const auto content = cards ? contentOfCard(*cards, cardId, contentId) : nullptr;
  if (!content) co_return false;
  // Old values supplied by the caller win over the stored ones; the position is taken from the
  // store.
  oldRectExtractData = suppliedOldRectExtractData.value_or(content->content.rectExtractData);
  oldPickText = suppliedOldPickText.value_or(content->content.pickText);
  oldPosition = content->content.position;
  _picturePath = co_await RectExtractPicture::resolvePathAsync(content->content);
  // Must be read before _writePicture replaces the file.
  pictureBackup = _picturePath ? RectExtractPicture::read(*_picturePath) : std::nullopt;
  hasPictureBackup = pictureBackup.has_value();
  if (!co_await cards->updateRectExtractDataAsync(cardId, contentId, rectExtractData, newPosition, {})) co_return false;
  if (!_writePicture()) {
    // The store already holds the new data when the picture fails, so both sides are put back.
    co_await _writeOldDataAsync();
    _restorePicture();
    co_return false;
  }
  _refresh();
  co_return true;
}

QCoro::Task<bool> CommandUpdateRectExtractData::undoAsync() {
  const auto cards = registeredController<PdfCardController>();
  if (!cards || !contentOfCard(*cards, cardId, contentId) || !co_await _writeOldDataAsync()) co_return false;
  _restorePicture();
  _refresh();
  co_return true;
}

QCoro::Task<bool> CommandUpdateRectExtractData::_writeOldDataAsync() {
  const auto cards = registeredController<PdfCardController>();
  co_return cards&& co_await cards->updateRectExtractDataAsync(
      cardId, contentId, oldRectExtractData, oldPosition,
      PdfCardController::PickTextUpdate{.keepPickTextEmpty = false, .pickText = oldPickText});
}

bool CommandUpdateRectExtractData::_writePicture() const {
  // A content without a picture path has nothing to write and counts as success.
  return !_picturePath || RectExtractPicture::write(*_picturePath, pictureBytes);
}

bool CommandUpdateRectExtractData::_restorePicture() const {
  // With no backup, restore receives an empty value instead of old bytes.
  return !_picturePath || RectExtractPicture::restore(*_picturePath, hasPictureBackup ? pictureBackup : std::nullopt);
}

void CommandUpdateRectExtractData::_refresh() const {
  if (const auto cards = registeredController<PdfCardController>()) cards->notifyContentRefresh(contentId);
  refreshViewersOf(filePathName);
  remeasureRegisteredCardNodes(cardId);
}
