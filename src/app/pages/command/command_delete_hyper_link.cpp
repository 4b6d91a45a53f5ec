/*
 * Deletes a link in three stages: the link itself, its id in the target card, then its id in each
 * stored content that contains it. Undo goes through the same stages with adds in place of
 * removals. When a stage fails, the stages before it are reversed by hand, and the document is
 * repainted only after full success. Undo relies on the target card and the container lists that
 * the last run filled.
 */
#include "pages/command/command_delete_hyper_link.h"

#include "pages/command/hyper_link_stores.h"

#include <QDebug>

namespace {

// Returns a copy, so the caller keeps the card's data whatever later happens to the map entry.
std::optional<DocCard> storedCard(const PdfCardController& cards, const QString& cardId) {
  const auto found = cards.cardMap().find(cardId);
  if (found == cards.cardMap().end() || !found->second) return std::nullopt;
  return found->second->card;
}

}  // namespace

QCoro::Task<bool> CommandDeleteHyperLink::excuteAsync() {
  const auto stores = HyperLinkStores::registered();
  if (!stores || !co_await stores.deleteLinkAsync(hyperLink)) co_return false;
  targetCard = storedCard(*stores.cards, hyperLink.linkCardId);
  // Without a stored target card there is no linkBy to clear, and the run goes on.
  if (targetCard && !co_await stores.cards->removeLinkByAsync(targetCard->id, hyperLink.id)) {
    co_await stores.restoreLinkAsync(hyperLink);
    co_return false;
  }
  containerContents.clear();
  containerCards.clear();
  // The copies are collected before the removals start, so no map iterator is held across an
  // await. Contents or cards that are not stored are skipped, and both lists grow together to keep
  // their indexes matched.
  for (const QString& contentId : hyperLink.containerCardContents) {
    const auto content = stores.cards->contentMap().find(contentId);
    if (content == stores.cards->contentMap().end() || !content->second) continue;
    const auto card = storedCard(*stores.cards, content->second->content.cardId);
    if (!card) continue;
    containerContents.push_back(content->second->content);
    containerCards.push_back(*card);
  }
  for (std::size_t done = 0; done < containerContents.size(); ++done) {
    if (co_await stores.cards->removeIncludeLinkAsync(containerCards[done].id, containerContents[done].id,
                                                      hyperLink.id)) {
      continue;
    }
    // Only the containers before the failing one are reversed: if the third fails, done is 2 and
    // entries 0 and 1 get the id back.
    for (std::size_t i = 0; i < done; ++i) {
      co_await stores.cards->addIncludeLinkAsync(containerContents[i].cardId, containerContents[i].id, hyperLink.id);
    }
    // The card lists the link again only if the link was restored; otherwise linkBy would name a
    // link that does not exist.
    if (co_await stores.restoreLinkAsync(hyperLink) && targetCard) {
      co_await stores.cards->addLinkByAsync(targetCard->id, hyperLink.id);
    }
    co_return false;
  }
  repaintLinkDocument(hyperLink);
  co_return true;
}

QCoro::Task<bool> CommandDeleteHyperLink::undoAsync() {
  const auto stores = HyperLinkStores::registered();
  if (!stores || !co_await stores.restoreLinkAsync(hyperLink)) co_return false;
  if (targetCard && !co_await stores.cards->addLinkByAsync(targetCard->id, hyperLink.id)) {
    co_await stores.deleteLinkAsync(hyperLink);
    co_return false;
  }
  for (std::size_t done = 0; done < containerContents.size(); ++done) {
    if (co_await stores.cards->addIncludeLinkAsync(containerCards[done].id, containerContents[done].id, hyperLink.id)) {
      continue;
    }
    for (std::size_t i = 0; i < done; ++i) {
      co_await stores.cards->removeIncludeLinkAsync(containerContents[i].cardId, containerContents[i].id, hyperLink.id);
    }
    // The link may go only when no target card lists it any more. If the id cannot be taken out of
    // linkBy, the link stays and a warning is logged.
    if (!targetCard || co_await stores.cards->removeLinkByAsync(targetCard->id, hyperLink.id)) {
      co_await stores.deleteLinkAsync(hyperLink);
    } else {
      qWarning().noquote() << QStringLiteral(
                                  "CommandDeleteHyperLink undo 回滚失败：无法移除 linkBy，为避免悬空 linkBy 暂不删除 "
                                  "HyperLink。linkId=%1, cardId=%2")
                                  .arg(hyperLink.id, targetCard->id);
    }
    co_return false;
  }
  repaintLinkDocument(hyperLink);
  co_return true;
}
