// The recording operations of CommandManager for extractions appended to
// cards and for the deletion of contents and cards.
#include "controllers/hyper_link_controller.h"
#include "controllers/mind_map_controller.h"
#include "controllers/pdf_card_controller.h"
#include "database/db_helper.h"
#include "database/repos/doc_card_repos.h"
#include "pages/command/card_store_lookup.h"
#include "pages/command/command_add_mind_node.h"
#include "pages/command/command_add_new_extract.h"
#include "pages/command/command_delete_card.h"
#include "pages/command/command_delete_extract.h"
#include "pages/command/command_delete_hyper_link.h"
#include "pages/command/command_delete_mind_node_but_keep_childrent.h"
#include "pages/command/command_group_of.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"

#include <QDebug>

namespace {

// Without noquote, qDebug would print the QString in quotes and escape its characters.
void logCardDelete(const QString& line) { qDebug().noquote() << QStringLiteral("[CardDelete] ") + line; }

// Finds the nodes by scanning the whole node table and comparing card ids. Without a mind map
// controller the result is empty, which callers can't tell from a card that no node shows.
QStringList nodeIdsShowing(const QString& cardId) {
  QStringList ids;
  const auto mindMaps = registeredController<MindMapController>();
  if (!mindMaps) return ids;
  for (const auto& [id, node] : mindMaps->nodes()) {
    if (node->cardId() == cardId) ids << id;
  }
  return ids;
}

// Adds one command per node id, in the order of the list; an empty list leaves the group as it
// was.
void appendNodeDeletions(CommandGroup& group, const QStringList& nodeIds) {
  for (const QString& id : nodeIds) group.push_back(std::make_shared<CommandDeleteMindNodeButKeepChildrent>(id));
}

// What points at a card that goes: the links into it the link store holds,
// then the nodes that show it.
void appendReferenceDeletions(CommandGroup& group, const DocCard& card) {
  if (const auto links = registeredController<HyperLinkController>()) {
    for (const QString& linkId : card.linkBy) {
      // An id in linkBy that the controller no longer resolves is skipped, so a stale entry
      // doesn't stop the deletion of the card.
      if (const auto link = links->getHyperLink(linkId))
        group.push_back(std::make_shared<CommandDeleteHyperLink>(*link));
    }
  }
  appendNodeDeletions(group, nodeIdsShowing(card.id));
}

// Works on the card the controller has loaded under the given card's id; of the card passed in,
// only that id is used. An empty group comes back when no such card is loaded.
CommandGroup contentDeletion(const std::shared_ptr<DocCardContentEx>& content,
                             const std::shared_ptr<DocCardWithDetail>& card) {
  const auto cards = registeredController<PdfCardController>();
  const auto stored = cards ? loadedCard(*cards, card->card.id) : nullptr;
  if (!stored) return {};
  CommandGroup group;
  // A card doesn't outlive its last content with links and nodes still pointing at it. With two
  // contents, only the extract deletion is recorded; with one, the link and node deletions go in
  // front of it. The count is taken when the turn comes, so of two queued deletions on a
  // two-content card the second finds one content and takes the references along.
  if (stored->contents.size() == 1) appendReferenceDeletions(group, stored->card);
  group.push_back(std::make_shared<CommandDeleteExtract>(stored, content));
  return group;
}

// Empty when the card is stored but not loaded: deleting around it would
// leave a card whose nodes and links are gone.
QCoro::Task<std::optional<CommandGroup>> cardDeletion(QString cardId) {
  const auto cards = registeredController<PdfCardController>();
  CommandGroup group;
  // For a loaded card the references go first and the card last, all in one group.
  if (const auto card = cards ? loadedCard(*cards, cardId) : nullptr) {
    appendReferenceDeletions(group, card->card);
    group.push_back(std::make_shared<CommandDeleteCard>(cardId));
    co_return group;
  }
  // Only a card that isn't loaded gets this far. The database then tells a card that exists but
  // isn't loaded, which stops the deletion, from one that is gone altogether.
  const auto database = co_await DBHelper::instance().database();
  if (co_await DocCardRepos().getAsync(cardId, *database)) {
    logCardDelete(QStringLiteral("卡片未加载，停止删除 cardId=") + cardId);
    co_return std::nullopt;
  }
  // The card is neither loaded nor stored, so nodes that still show it have nothing behind them
  // and are removed. Without such nodes the group is empty, which differs from nullopt: the caller
  // carries on with its other cards.
  const QStringList dangling = nodeIdsShowing(cardId);
  if (!dangling.isEmpty()) {
    logCardDelete(QStringLiteral("删除缺失卡片的悬空节点 cardId=%1 nodeIds=%2").arg(cardId, dangling.join(',')));
  }
  appendNodeDeletions(group, dangling);
  co_return group;
}

}  // namespace

// Builds the extract and, if a node is given, the node that shows its card, as one group. The node
// must carry this card's id and the mind map must not have a node for the card yet; otherwise
// nothing is recorded, not even the extract.
CommandGroup CommandManager::_addExtractGroup(std::shared_ptr<DocCardContentEx> content,
                                              std::shared_ptr<DocCardWithDetail> card, QPointF mindNodePostion,
                                              std::shared_ptr<MindNode> newNode,
                                              std::optional<QByteArray> rectExtractPictureFile) {
  if (newNode) {
    const auto mindMaps = registeredController<MindMapController>();
    if (!mindMaps || newNode->cardId() != card->card.id || mindMaps->containsCardNode(card->card.id)) return {};
  }
  CommandGroup group = groupOf<CommandAddNewExtract>(content, card, std::move(rectExtractPictureFile));
  // The node refers to its parent weakly. The lock gives null for a node without a parent, and the
  // command receives that null as the parent.
  if (newNode) group.push_back(std::make_shared<CommandAddMindNode>(newNode, mindNodePostion, newNode->parent.lock()));
  return group;
}

QCoro::Task<bool> CommandManager::commandAppendCardContentAsync(std::shared_ptr<DocCardContentEx> content,
                                                                std::shared_ptr<DocCardWithDetail> card) {
  return _recordAsync(
      [content = std::move(content), card = std::move(card)] { return groupOf<CommandAddNewExtract>(content, card); });
}

QCoro::Task<bool> CommandManager::commandAddExtractAsync(std::shared_ptr<DocCardContentEx> content,
                                                         std::shared_ptr<DocCardWithDetail> card,
                                                         QPointF mindNodePostion, std::shared_ptr<MindNode> newNode,
                                                         std::optional<QByteArray> rectExtractPictureFile) {
  return _recordAsync(
      [=] { return _addExtractGroup(content, card, mindNodePostion, newNode, rectExtractPictureFile); });
}

QCoro::Task<bool> CommandManager::commandAddMindMapTextInputCardAsync(std::shared_ptr<DocCardWithDetail> card,
                                                                      std::shared_ptr<MindNode> newNode,
                                                                      QPointF mindNodePostion) {
  return _recordAsync([=]() -> CommandGroup {
    // The card must hold exactly one content, and it must be a text input. The size is tested
    // first, because front() on an empty list is undefined.
    if (card->contents.size() != 1 || card->contents.front()->content.type != EPickType::textInput) return {};
    return _addExtractGroup(card->contents.front(), card, mindNodePostion, newNode, std::nullopt);
  });
}

QCoro::Task<bool> CommandManager::commandAppendContinuousExtractAsync(std::shared_ptr<DocCardContentEx> content,
                                                                      PicturePreparer preparePicture,
                                                                      QString targetCardId) {
  // This builder is a coroutine, because it may have to wait for the picture before it can put the
  // group together.
  return _recordBuiltAsync([=]() -> QCoro::Task<CommandGroup> {
    const auto cards = registeredController<PdfCardController>();
    const auto card = cards ? loadedCard(*cards, targetCardId) : nullptr;
    if (!card || card->card.studysetId != content->content.studysetId) co_return CommandGroup{};
    std::optional<QByteArray> picture;
    // No preparer means an extract without a picture, which is still recorded. A preparer that
    // returns nullopt, on the other hand, cancels the whole operation.
    if (preparePicture) {
      picture = co_await preparePicture();
      if (!picture) co_return CommandGroup{};
    }
    // While the picture was being prepared, the card may have been unloaded or loaded anew.
    // Comparing pointers catches both; going on with the old object would append to a card the
    // controller no longer holds.
    if (loadedCard(*cards, targetCardId) != card) co_return CommandGroup{};
    // The content is filled in only after the last check, so a cancelled operation leaves it
    // untouched. The object is shared with the caller, who sees these changes. The sort index is
    // asked for during the turn, so that appends queued earlier already count.
    content->content.cardId = card->card.id;
    content->content.color = card->card.color;
    content->content.sortIndex = cards->nextContentSortIndex(*card);
    co_return _addExtractGroup(content, card, {}, nullptr, std::move(picture));
  });
}

QCoro::Task<bool> CommandManager::commandDeleteTextExtractAsync(std::shared_ptr<DocCardContentEx> content,
                                                                std::shared_ptr<DocCardWithDetail> card) {
  return _recordAsync(
      [content = std::move(content), card = std::move(card)] { return contentDeletion(content, card); });
}

QCoro::Task<bool> CommandManager::commandDeleteCardContentAsync(std::shared_ptr<DocCardContentEx> content,
                                                                std::shared_ptr<DocCardWithDetail> card) {
  // Both deletions share one path, so here too the last content takes the card's links and nodes
  // with it.
  return commandDeleteTextExtractAsync(std::move(content), std::move(card));
}

QCoro::Task<bool> CommandManager::commandDeleteCardAsync(QStringList cardIds) {
  // The list a, b, a becomes a, b. Since the group is built completely from the state before it, a
  // repeated id would otherwise put the same deletions into it twice.
  cardIds.removeDuplicates();
  return _recordBuiltAsync([cardIds = std::move(cardIds)]() -> QCoro::Task<CommandGroup> {
    CommandGroup group;
    for (const QString& cardId : cardIds) {
      const auto deletion = co_await cardDeletion(cardId);
      // One card that is stored but not loaded gives up the whole request, including the deletions
      // already collected for the cards before it.
      if (!deletion) co_return CommandGroup{};
      group.insert(group.end(), deletion->begin(), deletion->end());
    }
    co_return group;
  });
}
