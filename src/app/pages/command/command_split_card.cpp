/*
 * Replaces a card of several title and content pairs with one card per pair, and can reverse that.
 * The first successful run settles the cards and nodes; a run then captures the review data,
 * deletes the target, adds the cards and lastly the nodes. Undo goes the other way: nodes, cards,
 * then the target with its review data. These are separate store calls, so a failure part way is
 * answered by reversing the earlier steps, guided by the counts the step helpers return.
 */
#include "pages/command/command_split_card.h"

#include "pages/command/card_node_refresh.h"
#include "pages/command/card_review_data.h"
#include "pages/command/card_store_lookup.h"
#include "pages/command/mind_node_moves.h"

#include <QDateTime>
#include <QDebug>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <functional>

namespace {

// New nodes are added here and then placed by the tree layout.
constexpr double kNewNodeX = 1500;
constexpr double kNewNodeY = 1500;

void logCardSplit(const QString& text) { qDebug().noquote() << QStringLiteral("[CardSplit]") + text; }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The count lets a log line name just the items done so far. It must not exceed the list size, as
// the loop indexes without a check.
template <typename Item>
QString idsOf(const std::vector<std::shared_ptr<Item>>& items, std::size_t count,
              std::function<QString(const Item&)> id) {
  QStringList ids;
  for (std::size_t index = 0; index < count; ++index) ids << id(*items[index]);
  return ids.join(u',');
}

QString cardIds(const std::vector<std::shared_ptr<DocCardWithDetail>>& cards, std::size_t count) {
  return idsOf<DocCardWithDetail>(cards, count, [](const DocCardWithDetail& card) { return card.card.id; });
}

QString nodeIds(const std::vector<std::shared_ptr<MindNode>>& nodes, std::size_t count) {
  return idsOf<MindNode>(nodes, count, [](const MindNode& node) { return node.id(); });
}

// Runs the step on the first count items in order. Where a failure ends the
// run (undo steps), the result is the number done before it; a rollback
// goes on over failures.
enum class Steps { untilFailure, all };
// Items and step are taken by value because callers return this task without awaiting it, so their
// temporaries are gone when it resumes. With untilFailure the result is also a prefix length: if
// the third of five steps fails it is 2, and items 0 and 1 are the ones to reverse. With all, it
// merely counts successes.
template <typename Item>
QCoro::Task<std::size_t> inOrder(std::vector<std::shared_ptr<Item>> items, std::size_t count, Steps steps,
                                 std::function<QCoro::Task<bool>(std::shared_ptr<Item>)> step) {
  std::size_t done = 0;
  for (std::size_t index = 0; index < count; ++index) {
    if (co_await step(items[index])) {
      ++done;
    } else if (steps == Steps::untilFailure) {
      break;
    }
  }
  co_return done;
}

// Pair 0 takes over the target's id, times and links; a later pair gets a new id, the current time
// and no links. For titles A, B, C, pair 1 gives a card with title B and the second content id
// alone.
std::shared_ptr<DocCardWithDetail> splitCard(const DocCardWithDetail& target, qsizetype pair,
                                             const DocCardContentEx& content) {
  const bool keepsTarget = pair == 0;
  const QDateTime now = QDateTime::currentDateTime();
  auto card = std::make_shared<DocCardWithDetail>();
  card->card = DocCard{.id = keepsTarget ? target.card.id : newId(),
                       .studysetId = target.card.studysetId,
                       .title = {target.card.title[pair]},
                       .creationTime = keepsTarget ? target.card.creationTime : now,
                       .lastUpdateTime = keepsTarget ? target.card.lastUpdateTime : now,
                       .color = target.card.color,
                       .linkBy = keepsTarget ? target.card.linkBy : QStringList(),
                       .contentIds = {target.card.contentIds[pair]}};
  DocCardContent copy = content.content;
  // The content keeps its own id and only its owner changes. Changing a copy leaves the target's
  // content as undo needs it.
  copy.cardId = card->card.id;
  card->contents.push_back(std::make_shared<DocCardContentEx>(std::move(copy)));
  return card;
}

// Takes the map, width and font sizes from the parent but sets no link to it; _addNodesAsync names
// the parent when it adds the node.
std::shared_ptr<MindNode> childNodeFor(const MindNode& parent, const QString& cardId, qint64 sortIndex) {
  auto node = std::make_shared<MindNode>();
  node->record = MindMapNode{.id = newId(),
                             .studySetId = parent.record.studySetId,
                             .mindMapId = parent.record.mindMapId,
                             .sortIndex = sortIndex,
                             .cardId = cardId,
                             .width = parent.record.width,
                             .contentTextFontSize = parent.record.contentTextFontSize,
                             .titleTextFontSize = parent.record.titleTextFontSize,
                             .nodeType = NodeType::card};
  return node;
}

}  // namespace

QCoro::Task<bool> CommandSplitCard::excuteAsync() {
  logCardSplit(QStringLiteral(" execute start targetCardId=%1 nodeToSplit=%2 firstExecute=%3")
                   .arg(targetCardId, nodeToSplit ? nodeToSplit->id() : QString(), flag(firstExecute)));
  // Looked up on each run, because undo stores this object again and _restoreTargetAsync compares
  // it by pointer.
  targetCard = cards ? loadedCard(*cards, targetCardId) : nullptr;
  if (!targetCard || !mindMaps) {
    logCardSplit(QStringLiteral(" execute failed: target card not found targetCardId=%1").arg(targetCardId));
    co_return false;
  }
  if (firstExecute && !_buildSplit()) co_return false;
  // Must come before _splitAsync, whose first step deletes the card and its review rows.
  _reviewSnapshot = co_await card_review_data::captureAsync(targetCard->card);
  if (!co_await _splitAsync()) {
    co_await _restoreTargetAsync();
    co_return false;
  }
  // Cleared only after a complete split, so a failed first run builds its cards and nodes anew
  // next time.
  firstExecute = false;
  co_return true;
}

// Titles and contents are paired by index, so the lists must be equally long and hold at least two
// entries. newCards and newNodes stay untouched until a content has been found for every pair.
bool CommandSplitCard::_buildSplit() {
  const DocCard& card = targetCard->card;
  if (card.title.size() < 2 || card.title.size() != card.contentIds.size()) {
    logCardSplit(QStringLiteral(" execute failed: invalid split data targetCardId=%1 titleCount=%2 contentCount=%3")
                     .arg(targetCardId)
                     .arg(card.title.size())
                     .arg(card.contentIds.size()));
    return false;
  }
  std::vector<std::shared_ptr<DocCardWithDetail>> split;
  for (qsizetype pair = 0; pair < card.contentIds.size(); ++pair) {
    const auto& contents = targetCard->contents;
    // The order of contentIds decides the pairing, not that of the loaded contents: with ids c2,
    // c1, pair 0 takes c2 wherever it sits.
    const auto content = std::find_if(contents.begin(), contents.end(), [&](const auto& candidate) {
      return candidate->content.id == card.contentIds[pair];
    });
    if (content == contents.end()) return false;
    split.push_back(splitCard(*targetCard, pair, **content));
  }
  newCards = std::move(split);
  newNodes.clear();
  // The node must be the very object the mind map has loaded; another object with the same id does
  // not count. Otherwise only the cards are split.
  if (nodeToSplit && nodeToSplit->cardId() == targetCardId &&
      loadedMindNode(*mindMaps, nodeToSplit->id()) == nodeToSplit) {
    const qint64 base = QDateTime::currentMSecsSinceEpoch();
    // Starts at 1 because card 0 keeps the target's id, which nodeToSplit already shows. With a
    // base of 1000 and three cards, the two nodes get sort indexes 1000 and 1001, so they follow
    // the title order.
    for (std::size_t index = 1; index < newCards.size(); ++index) {
      newNodes.push_back(childNodeFor(*nodeToSplit, newCards[index]->card.id, base + qint64(index) - 1));
    }
  }
  return true;
}

// Every step after the target card's delete undoes the earlier ones when it
// fails; the caller then stores the target card again.
QCoro::Task<bool> CommandSplitCard::_splitAsync() {
  // Comes first because newCards[0] has the same id: a delete by id after the adds could not tell
  // the two apart.
  if (!co_await cards->deleteCardAsync(targetCardId)) co_return false;
  const std::size_t cardsAdded = co_await _addCardsAsync(newCards.size());
  if (cardsAdded < newCards.size()) {
    // If the fourth of five cards fails, cardsAdded is 3 and only those three are deleted.
    co_await _deleteCardsAsync(cardsAdded, false);
    co_return false;
  }
  // Nodes of the target id now show newCards[0], which holds a single pair, so their old measure
  // no longer fits.
  _remeasureTargetNodes();
  const std::size_t nodesAdded = co_await _addNodesAsync(newNodes.size());
  if (nodesAdded < newNodes.size()) {
    co_await _deleteNodesAsync(nodesAdded, false);
    co_await _deleteCardsAsync(newCards.size(), false);
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> CommandSplitCard::undoAsync() {
  logCardSplit(QStringLiteral(" undo start targetCardId=%1 targetCard=%2 newCards=%3 newNodes=%4")
                   .arg(targetCardId, targetCard ? targetCard->card.id : QString(), cardIds(newCards, newCards.size()),
                        nodeIds(newNodes, newNodes.size())));
  // _buildSplit fills newCards, so an empty list means there is no split to undo.
  if (newCards.empty() || !cards || !mindMaps) {
    logCardSplit(QStringLiteral(" undo failed: no split card snapshot"));
    co_return false;
  }
  const std::size_t nodesDeleted = co_await _deleteNodesAsync(newNodes.size(), true);
  if (nodesDeleted < newNodes.size()) {
    logCardSplit(QStringLiteral(" undo rollback after node delete failure deletedNodes=%1")
                     .arg(nodeIds(newNodes, nodesDeleted)));
    // If 2 of 3 nodes were deleted, the first 2 are added again; the third is left alone because
    // its own delete failed.
    co_await _addNodesAsync(nodesDeleted);
    co_return false;
  }
  const std::size_t cardsDeleted = co_await _deleteCardsAsync(newCards.size(), true);
  if (cardsDeleted < newCards.size()) {
    logCardSplit(QStringLiteral(" undo rollback after card delete failure deletedCards=%1")
                     .arg(cardIds(newCards, cardsDeleted)));
    // Cards return before the nodes that name them, as in the split. The nodes had all been
    // deleted by now, so all are added, but only the deleted cards.
    co_await _addCardsAsync(cardsDeleted);
    co_await _addNodesAsync(newNodes.size());
    co_return false;
  }
  // Possible only now that newCards[0], which holds the same id, has been deleted.
  if (!co_await _restoreTargetAsync()) {
    logCardSplit(QStringLiteral(" undo failed: restore target card targetCardId=%1").arg(targetCardId));
    co_await _addCardsAsync(newCards.size());
    co_await _addNodesAsync(newNodes.size());
    co_return false;
  }
  logCardSplit(QStringLiteral(" undo success: restore target card targetCardId=%1").arg(targetCardId));
  _remeasureTargetNodes();
  co_return true;
}

QCoro::Task<bool> CommandSplitCard::_restoreTargetAsync() {
  // Still stored when its delete failed, review rows and all.
  if (loadedCard(*cards, targetCardId) == targetCard) co_return true;
  if (!co_await cards->addNewDocCardAsync(targetCard)) co_return false;
  if (co_await card_review_data::restoreAsync(_reviewSnapshot)) co_return true;
  // The card and its review data come back together or not at all, so the card just added is
  // removed when its data cannot be written.
  co_await cards->deleteCardAsync(targetCardId);
  co_return false;
}

QCoro::Task<std::size_t> CommandSplitCard::_addCardsAsync(std::size_t count) {
  return inOrder<DocCardWithDetail>(newCards, count, Steps::untilFailure,
                                    [this](auto card) { return cards->addNewDocCardAsync(std::move(card)); });
}

// The flag also chooses how failures are met. Unlogged is the rollback of a failed split, which
// tries every card; logged is undo, which stops at the first failure so that the result tells how
// many cards to add again.
QCoro::Task<std::size_t> CommandSplitCard::_deleteCardsAsync(std::size_t count, bool logged) {
  if (!logged) {
    return inOrder<DocCardWithDetail>(newCards, count, Steps::all,
                                      [this](auto card) { return cards->deleteCardAsync(card->card.id); });
  }
  // This lambda is a coroutine that uses its captured this after a suspension. Its closure stays
  // alive as the step argument in the frame of inOrder.
  return inOrder<DocCardWithDetail>(newCards, count, Steps::untilFailure, [this](auto card) -> QCoro::Task<bool> {
    const QString id = card->card.id;
    logCardSplit(QStringLiteral(" undo delete card start cardId=%1").arg(id));
    const bool deleted = co_await cards->deleteCardAsync(id);
    logCardSplit(deleted ? QStringLiteral(" undo delete card success cardId=%1").arg(id)
                         : QStringLiteral(" undo failed: delete card cardId=%1").arg(id));
    co_return deleted;
  });
}

// nodeToSplit may be null, but newNodes is then empty and no step runs.
QCoro::Task<std::size_t> CommandSplitCard::_addNodesAsync(std::size_t count) {
  return inOrder<MindNode>(newNodes, count, Steps::untilFailure, [this](auto node) {
    return mindMaps->addNodeAndChildrenAsync(nodeToSplit, std::move(node), kNewNodeX, kNewNodeY, std::nullopt);
  });
}

// Works in the same two modes as _deleteCardsAsync, and runs before it so that no new node
// outlives its card.
QCoro::Task<std::size_t> CommandSplitCard::_deleteNodesAsync(std::size_t count, bool logged) {
  if (!logged) {
    return inOrder<MindNode>(newNodes, count, Steps::all,
                             [this](auto node) { return mindMaps->deleteNodeAndChildrentAsync(std::move(node)); });
  }
  return inOrder<MindNode>(newNodes, count, Steps::untilFailure, [this](auto node) -> QCoro::Task<bool> {
    const QString id = node->id();
    logCardSplit(QStringLiteral(" undo delete node start nodeId=%1").arg(id));
    const bool deleted = co_await mindMaps->deleteNodeAndChildrentAsync(node);
    logCardSplit(deleted ? QStringLiteral(" undo delete node success nodeId=%1").arg(id)
                         : QStringLiteral(" undo failed: delete node nodeId=%1").arg(id));
    co_return deleted;
  });
}

// Goes by card id, so it reaches the nodes of newCards[0] after a split and those of the restored
// target after undo. Both callers' paths have checked mindMaps before this dereference.
void CommandSplitCard::_remeasureTargetNodes() { remeasureCardNodes(*mindMaps, targetCardId, CardNodeRepaint::lines); }
