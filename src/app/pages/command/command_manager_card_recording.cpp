// The recording operations of CommandManager for card contents and cards.
#include "pages/command/command_group_of.h"
#include "pages/command/command_manager.h"
#include "pages/command/command_reorder_card_contents.h"
#include "pages/command/command_split_card.h"
#include "pages/command/command_update_canvas_content_size.h"
#include "pages/command/command_update_card_color.h"
#include "pages/command/command_update_content_data.h"
#include "pages/command/command_update_content_extract_style.h"
#include "pages/command/command_update_rect_extract_data.h"
#include "pages/command/command_update_text_input_content.h"

// The arguments are captured by value because the builder runs only when its turn on the serial
// chain comes, after this method has returned and its parameters are gone.
QCoro::Task<bool> CommandManager::commandUpdateCanvasContentSizeAsync(QString contentId, QSizeF newSize,
                                                                      QSizeF previousSize) {
  return _recordAsync([contentId = std::move(contentId), newSize, previousSize] {
    return groupOf<CommandUpdateCanvasContentSize>(contentId, newSize, previousSize);
  });
}

QCoro::Task<bool> CommandManager::commandUpdateTextInputContentAsync(QString contentId, QString styledTextJson,
                                                                     QString text) {
  // The command takes the plain text before the styled JSON, the reverse of this method's
  // parameters. Both are QString, so a swap would compile unnoticed.
  return _recordAsync(
      [contentId = std::move(contentId), styledTextJson = std::move(styledTextJson), text = std::move(text)] {
        return groupOf<CommandUpdateTextInputContent>(contentId, text, styledTextJson);
      });
}

QCoro::Task<bool> CommandManager::commandUpdateContentExtractStyleAsync(
    QString contentId, std::optional<EExtractDisplayStyle> displayStyle) {
  // An empty displayStyle is a valid argument and reaches the command unchanged.
  return _recordAsync([contentId = std::move(contentId), displayStyle] {
    return groupOf<CommandUpdateContentExtractStyle>(contentId, displayStyle);
  });
}

QCoro::Task<bool> CommandManager::commadUpdateCardColorAsync(QString cardId, quint32 color) {
  return _recordAsync([cardId = std::move(cardId), color] { return groupOf<CommandUpdateCardColor>(cardId, color); });
}

QCoro::Task<bool> CommandManager::commandUpdateContentDataAsync(QString cardId, QString contentId,
                                                                QString filePathName, QStringList containLinks,
                                                                std::vector<TextExtractData> extractDatas,
                                                                QString selectedText) {
  // The constructor's order is file, card, content, while the method takes card, content, file.
  // All three are QString, so the compiler can't catch a mix-up.
  return _recordAsync([=] {
    return groupOf<CommandUpdateContentData>(filePathName, cardId, contentId, extractDatas, selectedText,
                                             containLinks);
  });
}

QCoro::Task<bool> CommandManager::commandUpdateRectExtractAsync(
    QString cardId, QString contentId, QString filePathName, QByteArray pictureBytes,
    std::vector<RectExtractData> rects, std::optional<QString> newPosition, std::optional<QString> oldPickText,
    std::optional<std::vector<RectExtractData>> oldRectExtractData) {
  // The earlier rects and pick text travel together in Old, apart from the new values. Each of the
  // two stays optional on its own, and an absent one is handed on as absent, not replaced by a
  // value read here.
  return _recordAsync([=] {
    return groupOf<CommandUpdateRectExtractData>(
        filePathName, cardId, contentId, rects, pictureBytes, newPosition,
        CommandUpdateRectExtractData::Old{.rectExtractData = oldRectExtractData, .pickText = oldPickText});
  });
}

QCoro::Task<bool> CommandManager::commandSplitCardAsync(QString cardId, std::shared_ptr<MindNode> node) {
  // The closure shares ownership of the node, so the node outlives the wait for its turn even if
  // the caller lets go of it.
  return _recordAsync(
      [cardId = std::move(cardId), node = std::move(node)] { return groupOf<CommandSplitCard>(cardId, node); });
}

QCoro::Task<bool> CommandManager::commandReorderCardContentsAsync(QString cardId, QStringList newContentIds,
                                                                  QStringList oldContentIds) {
  // The new order comes first, then the old one. Moving c to the front of a, b, c passes c, a, b
  // as newContentIds and a, b, c as oldContentIds. Nothing here checks that both lists hold the
  // same ids.
  return _recordAsync(
      [cardId = std::move(cardId), newContentIds = std::move(newContentIds), oldContentIds = std::move(oldContentIds)] {
        return groupOf<CommandReorderCardContents>(cardId, newContentIds, oldContentIds);
      });
}
