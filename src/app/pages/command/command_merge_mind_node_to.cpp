/*
 * Merges a mind node into its target in four stages: children, source node, cards, hyperlinks.
 * Each stage relies on the one before, so a failure unwinds the finished ones in reverse.
 * Execution leaves the child snapshot, both cards, the target card's earlier update time and the
 * changed links in members, and undoAsync works from these. Undo walks the stages backwards and,
 * when one fails, tries to bring the merged state back. Every step of execution is logged.
 */
#include "pages/command/command_merge_mind_node_to.h"

#include "pages/command/card_store_lookup.h"
#include "pages/command/mind_node_moves.h"
#include "base/registered_controller.h"

#include <QDebug>
#include <QStringList>

namespace {

// noquote() keeps QDebug from putting the text in quotes. The messages start with a space because
// the prefix has none.
void logMerge(const QString& text) { qDebug().noquote() << QStringLiteral("[MindNodeMerge]") + text; }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The parent is a weak reference, so a root node or one whose parent is gone shows "null".
QString summary(const MindNode& node) {
  const auto parent = node.parent.lock();
  QStringList children;
  for (const auto& child : node.children) children << child->id();
  return QStringLiteral("id=%1, cardId=%2, parent=%3, children=%4, sortIndex=%5, position=(%6, %7)")
      .arg(node.id(), node.cardId(), parent ? parent->id() : QStringLiteral("null"), children.join(u'|'))
      .arg(node.record.sortIndex)
      .arg(node.position.x())
      .arg(node.position.y());
}

// A link together with the card it is to lead to.
struct LinkTarget {
  std::shared_ptr<HyperLink> link;
  QString cardId;
};

// Points each link at its card in order until one fails; gives whether all
// did and the targets that take back the ones done.
QCoro::Task<std::pair<bool, std::vector<LinkTarget>>> pointLinksAsync(HyperLinkController& links,
                                                                      std::vector<LinkTarget> targets) {
  // Holds only the links that were changed, in order. If the second of three targets fails, the
  // result is false with one entry, for the first.
  std::vector<LinkTarget> previous;
  for (const LinkTarget& target : targets) {
    // Read before the call, which is there to replace this value.
    const QString before = target.link->linkCardId;
    if (!co_await links.chageLinkCardId(target.link, target.cardId)) co_return std::pair(false, std::move(previous));
    previous.push_back({target.link, before});
  }
  co_return std::pair(true, std::move(previous));
}

}  // namespace

// Gives all three controllers or nothing, so neither execution nor undo starts with one of them
// absent.
std::optional<CommandMergeMindNodeTo::Controllers> CommandMergeMindNodeTo::_registered() {
  Controllers controllers{registeredController<MindMapController>(), registeredController<PdfCardController>(),
                          registeredController<HyperLinkController>()};
  if (!controllers.mindMaps || !controllers.cards || !controllers.links) return std::nullopt;
  return controllers;
}

QCoro::Task<bool> CommandMergeMindNodeTo::excuteAsync() {
  logMerge(QStringLiteral(" execute start source={%1} target={%2} sourceDragStartPosition=(%3, %4)")
               .arg(summary(*sourceNode), summary(*targetNode))
               .arg(sourceDragStartPosition.x())
               .arg(sourceDragStartPosition.y()));
  // Checked before anything changes, so this failure needs no rollback.
  const auto controllers = _registered();
  if (!controllers) co_return false;
  MindMapController& mindMaps = *controllers->mindMaps;
  // Emptied first so that running the command again does not add to an earlier snapshot.
  _sourceChildrenSnapshot.clear();
  QStringList entries;
  for (const auto& child : sourceNode->children) {
    // The snapshot is complete before the first move. The later loops walk it and not
    // sourceNode->children, which is no steady list while children change parent, and it keeps the
    // old sort indexes for the way back.
    _sourceChildrenSnapshot.emplace_back(child, child->record.sortIndex);
    entries << QStringLiteral("%1:%2").arg(child->id()).arg(child->record.sortIndex);
  }
  logMerge(QStringLiteral(" source children snapshot %1").arg(entries.join(u',')));

  const std::size_t moved = co_await _moveChildrenToTargetAsync(mindMaps);
  // The moves stop at the first failure, so the moved children are the first ones of the snapshot.
  // With three children and a failure at the second, moved is 1 and only index 0 goes back.
  if (moved < _sourceChildrenSnapshot.size()) {
    QStringList movedIds;
    QStringList expectedIds;
    for (std::size_t index = 0; index < _sourceChildrenSnapshot.size(); ++index) {
      expectedIds << _sourceChildrenSnapshot[index].first->id();
      if (index < moved) movedIds << expectedIds.last();
    }
    logMerge(QStringLiteral(" rollback because child migration failed successChildren=%1 expectedChildren=%2")
                 .arg(movedIds.join(u','), expectedIds.join(u',')));
    co_await _moveChildrenBackAsync(mindMaps, moved, {});
    co_return false;
  }
  // The children must have left by now, because this call is for a node together with its
  // children.
  if (!co_await mindMaps.deleteNodeAndChildrentAsync(sourceNode)) {
    logMerge(QStringLiteral(" delete source failed source={%1}").arg(summary(*sourceNode)));
    co_await _moveChildrenBackAsync(mindMaps, moved, QStringLiteral(" after delete source failed"));
    co_return false;
  }
  logMerge(QStringLiteral(" delete source success source=%1").arg(sourceNode->id()));

  if (!co_await _mergeCardsAsync(*controllers)) {
    // The source goes back before its children, as they need it as their parent.
    const bool restored = co_await _restoreSourceAsync(mindMaps);
    logMerge(QStringLiteral(" restore source after card failure source=%1 success=%2")
                 .arg(sourceNode->id(), flag(restored)));
    co_await _moveChildrenBackAsync(mindMaps, moved, QStringLiteral(" after card failure"));
    co_return false;
  }
  logMerge(
      QStringLiteral(" card merge success targetCard=%1 sourceCard=%2").arg(targetCard->card.id, sourceCard->card.id));

  if (!co_await _redirectLinksAsync(*controllers->links)) {
    // Unwinds in reverse order: links, cards, source node, children. The results are logged but do
    // not stop the remaining steps.
    co_await _rollBackLinksAsync(*controllers->links);
    const bool cancelled =
        co_await controllers->cards->cancelMergeCard(targetCard, targetCardLastUpdateTimeBeforMerage, sourceCard);
    logMerge(QStringLiteral(" rollback card merge success=%1").arg(flag(cancelled)));
    const bool restored = co_await _restoreSourceAsync(mindMaps);
    logMerge(QStringLiteral(" restore source after hyperlink failure source=%1 success=%2")
                 .arg(sourceNode->id(), flag(restored)));
    co_await _moveChildrenBackAsync(mindMaps, moved, QStringLiteral(" after hyperlink failure"));
    co_return false;
  }
  // Comes last, when the target's card has its merged content and its final children.
  _remeasureTarget(mindMaps, CardNodeRepaint::linesAndNodes);
  logMerge(QStringLiteral(" execute success source=%1 target=%2").arg(sourceNode->id(), targetNode->id()));
  co_return true;
}

QCoro::Task<std::size_t> CommandMergeMindNodeTo::_moveChildrenToTargetAsync(MindMapController& mindMaps) {
  // Taken once for all the children, so slow or very quick moves cannot disturb their order.
  const qint64 base = QDateTime::currentMSecsSinceEpoch();
  std::size_t moved = 0;
  for (const auto& [child, oldSortIndex] : _sourceChildrenSnapshot) {
    // Counts up from the base to keep the child order: a base of 1000 gives 1000, 1001 and 1002.
    const qint64 sortIndex = base + qint64(moved);
    logMerge(QStringLiteral(" move child start child=%1 from=%2 to=%3 sortIndex=%4")
                 .arg(child->id(), sourceNode->id(), targetNode->id())
                 .arg(sortIndex));
    if (!co_await moveUnderAsync(mindMaps, targetNode, child, sortIndex)) {
      logMerge(QStringLiteral(" move child failed child=%1 source={%2} target={%3}")
                   .arg(child->id(), summary(*sourceNode), summary(*targetNode)));
      break;
    }
    ++moved;
    logMerge(QStringLiteral(" move child success child=%1").arg(child->id()));
  }
  co_return moved;
}

QCoro::Task<bool> CommandMergeMindNodeTo::_mergeCardsAsync(const Controllers& controllers) {
  // Both cards are kept in members, since the link step, the rollback and undoAsync use them
  // again.
  targetCard = loadedCard(*controllers.cards, targetNode->cardId());
  sourceCard = loadedCard(*controllers.cards, sourceNode->cardId());
  logMerge(QStringLiteral(" card lookup targetNode=%1 targetCardId=%2 targetCardFound=%3 sourceNode=%4 "
                          "sourceCardId=%5 sourceCardFound=%6")
               .arg(targetNode->id(), targetNode->cardId(), flag(targetCard != nullptr), sourceNode->id(),
                    sourceNode->cardId(), flag(sourceCard != nullptr)));
  // Saved before the merge, because cancelMergeCard needs the earlier time to put the target card
  // back.
  if (targetCard) targetCardLastUpdateTimeBeforMerage = targetCard->card.lastUpdateTime;
  if (!targetCard || !sourceCard) {
    logMerge(QStringLiteral(" card lookup failed targetCardNull=%1 sourceCardNull=%2")
                 .arg(flag(targetCard == nullptr), flag(sourceCard == nullptr)));
    co_return false;
  }
  // _redirectLinksAsync fails on an id without a link, so ids that no longer lead to one are
  // removed from the source card before the merge.
  QStringList missing;
  for (const QString& linkId : sourceCard->card.linkBy) {
    if (!controllers.links->getHyperLink(linkId)) missing << linkId;
  }
  if (!missing.isEmpty()) {
    logMerge(QStringLiteral(" source card has missing hyperlinks sourceCard=%1 missingLinkIds=%2")
                 .arg(sourceCard->card.id, missing.join(u',')));
    if (!co_await controllers.cards->removeMissingLinkByAsync(sourceCard->card.id, missing)) {
      logMerge(QStringLiteral(" clean missing hyperlinks failed sourceCard=%1").arg(sourceCard->card.id));
      co_return false;
    }
  }
  if (!co_await controllers.cards->mergeCard(targetCard, sourceCard)) {
    logMerge(
        QStringLiteral(" card merge failed targetCard=%1 sourceCard=%2").arg(targetCard->card.id, sourceCard->card.id));
    co_return false;
  }
  co_return true;
}

// On failure _changedLinks holds just the links already redirected, which is what
// _rollBackLinksAsync has to take back.
QCoro::Task<bool> CommandMergeMindNodeTo::_redirectLinksAsync(HyperLinkController& links) {
  _changedLinks.clear();
  const QString targetId = targetCard->card.id;
  for (const QString& linkId : sourceCard->card.linkBy) {
    const auto link = links.getHyperLink(linkId);
    if (!link) {
      logMerge(QStringLiteral(" hyperlink missing linkId=%1 sourceCard=%2").arg(linkId, sourceCard->card.id));
      co_return false;
    }
    // Kept from before the change, as undo and rollback need it.
    const QString oldCardId = link->linkCardId;
    if (!co_await links.chageLinkCardId(link, targetId)) {
      logMerge(
          QStringLiteral(" hyperlink change failed linkId=%1 oldCard=%2 newCard=%3").arg(linkId, oldCardId, targetId));
      co_return false;
    }
    // Added only after success, so a link whose change failed is not rolled back.
    _changedLinks.push_back({link, oldCardId});
    logMerge(QStringLiteral(" hyperlink changed linkId=%1 oldCard=%2 newCard=%3").arg(linkId, oldCardId, targetId));
  }
  co_return true;
}

QCoro::Task<void> CommandMergeMindNodeTo::_rollBackLinksAsync(HyperLinkController& links) {
  QStringList handled;
  for (const ChangedLink& changed : _changedLinks) handled << changed.link->id;
  logMerge(QStringLiteral(" rollback because hyperlink step failed handledLinks=%1").arg(handled.join(u',')));
  // A link that cannot be restored is logged and the loop goes on with the others.
  for (const ChangedLink& changed : _changedLinks) {
    const bool restored = co_await links.chageLinkCardId(changed.link, changed.oldLinkCardId);
    logMerge(QStringLiteral(" rollback hyperlink linkId=%1 success=%2").arg(changed.link->id, flag(restored)));
  }
}

// The size is worked out before the tree is placed around it. The line revision rises in both
// cases, the node revision only for linesAndNodes.
void CommandMergeMindNodeTo::_remeasureTarget(MindMapController& mindMaps, CardNodeRepaint repaint) {
  mindMaps.caculateUISize(*targetNode, true);
  mindMaps.repositeRelatedTree(*targetNode);
  if (repaint == CardNodeRepaint::linesAndNodes) raiseByOne(mindMaps.nodeRevision());
  raiseByOne(mindMaps.lineRevision());
}

// Puts the source under the target again, at the position where the drag began and with the sort
// index still in its record.
QCoro::Task<bool> CommandMergeMindNodeTo::_restoreSourceAsync(MindMapController& mindMaps) {
  return mindMaps.addNodeAndChildrenAsync(targetNode, sourceNode, sourceDragStartPosition.x(),
                                          sourceDragStartPosition.y(), sourceNode->record.sortIndex);
}

QCoro::Task<void> CommandMergeMindNodeTo::_moveChildrenBackAsync(MindMapController& mindMaps, std::size_t count,
                                                                 const QString& suffix) {
  // Only the first count children had moved. The source must already be back in the tree when this
  // runs after its deletion.
  for (std::size_t index = 0; index < count; ++index) {
    const auto& [child, sortIndex] = _sourceChildrenSnapshot[index];
    const bool moved = co_await moveUnderAsync(mindMaps, sourceNode, child, sortIndex);
    logMerge(QStringLiteral(" rollback child=%1%2 success=%3").arg(child->id(), suffix, flag(moved)));
  }
}

// Without a source card the execution never got through the card lookup, so there is no merge to
// undo.
QCoro::Task<bool> CommandMergeMindNodeTo::undoAsync() {
  const auto controllers = _registered();
  if (!sourceCard || !controllers) co_return false;
  MindMapController& mindMaps = *controllers->mindMaps;
  HyperLinkController& links = *controllers->links;
  std::vector<LinkTarget> toOld;
  for (const ChangedLink& changed : _changedLinks) toOld.push_back({changed.link, changed.oldLinkCardId});
  const auto [linksBack, previous] = co_await pointLinksAsync(links, toOld);
  // These entries hold the card each link had just before it was sent back. If a link went from
  // card T to card S, its entry says T, so applying them leads the links to the target card again.
  const std::vector<LinkTarget> toTarget = previous;
  // Needed once the card merge has been cancelled; until then, putting the links back is enough.
  // It captures by reference, which holds because it is awaited inside this coroutine.
  const auto remerge = [&]() -> QCoro::Task<void> {
    co_await controllers->cards->mergeCard(targetCard, sourceCard);
    co_await pointLinksAsync(links, toTarget);
  };
  if (!linksBack) {
    // Covers only the links that were sent back before the failure.
    co_await pointLinksAsync(links, toTarget);
    co_return false;
  }
  if (!co_await controllers->cards->cancelMergeCard(targetCard, targetCardLastUpdateTimeBeforMerage, sourceCard)) {
    co_await pointLinksAsync(links, toTarget);
    co_return false;
  }
  // The target was measured with the merged content, so it is measured again now that its card is
  // separate.
  _remeasureTarget(mindMaps, CardNodeRepaint::lines);
  if (!co_await _restoreSourceAsync(mindMaps)) {
    co_await remerge();
    co_return false;
  }
  std::vector<std::pair<std::shared_ptr<MindNode>, qint64>> underTarget;
  for (const auto& [child, sortIndex] : _sourceChildrenSnapshot) {
    // Read before the move, so that a failed undo can return the child to its place under the
    // target.
    const qint64 targetSortIndex = child->record.sortIndex;
    if (!co_await moveUnderAsync(mindMaps, sourceNode, child, sortIndex)) break;
    underTarget.emplace_back(child, targetSortIndex);
  }
  // Equal sizes mean every child is back; a source without children passes as 0 == 0.
  if (underTarget.size() == _sourceChildrenSnapshot.size()) co_return true;
  co_await remerge();
  // The children go to the target before the source is deleted, so that they are not deleted with
  // it.
  for (const auto& [child, sortIndex] : underTarget) co_await moveUnderAsync(mindMaps, targetNode, child, sortIndex);
  co_await mindMaps.deleteNodeAndChildrentAsync(sourceNode);
  co_return false;
}
