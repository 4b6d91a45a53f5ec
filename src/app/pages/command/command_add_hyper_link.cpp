/*
 * Keeps a link, its linkBy entry on the target card and the entries in the contents in step. Both
 * directions change them one after another and, when a step fails, reverse the steps already done
 * before answering false.
 */
#include "pages/command/command_add_hyper_link.h"

#include "pages/command/hyper_link_stores.h"

#include <QDebug>

QCoro::Task<bool> CommandAddHyperLink::excuteAsync() {
  const auto stores = HyperLinkStores::registered();
  if (!stores || !co_await stores.restoreLinkAsync(hyperLink)) co_return false;
  if (!co_await stores.cards->addLinkByAsync(card.id, hyperLink.id)) {
    // Only the link has been stored so far, so deleting it is the whole rollback.
    co_await stores.deleteLinkAsync(hyperLink);
    co_return false;
  }
  // Counts the contents already updated. If the third of four fails, done stays at 2 and the
  // rollback touches only indexes 0 and 1.
  std::size_t done = 0;
  for (; done < contents.size(); ++done) {
    const DocCardContent& content = contents[done];
    if (!stores.holdsCard(content.cardId) ||
        !co_await stores.cards->addIncludeLinkAsync(content.cardId, content.id, hyperLink.id)) {
      break;
    }
  }
  if (done == contents.size()) {
    repaintLinkDocument(hyperLink);
    co_return true;
  }
  for (std::size_t i = 0; i < done; ++i) {
    co_await stores.cards->removeIncludeLinkAsync(contents[i].cardId, contents[i].id, hyperLink.id);
  }
  if (!co_await stores.cards->removeLinkByAsync(card.id, hyperLink.id)) {
    // A linkBy entry must never name a missing link: the link stays.
    qWarning().noquote() << QStringLiteral(
                                "CommandAddHyperLink 回滚失败：无法移除 linkBy，为避免悬空 linkBy 暂不删除 "
                                "HyperLink。linkId=%1, cardId=%2")
                                .arg(hyperLink.id, card.id);
    co_return false;
  }
  co_await stores.deleteLinkAsync(hyperLink);
  co_return false;
}

QCoro::Task<bool> CommandAddHyperLink::undoAsync() {
  const auto stores = HyperLinkStores::registered();
  if (!stores || !co_await stores.deleteLinkAsync(hyperLink)) co_return false;
  if (!co_await stores.cards->removeLinkByAsync(card.id, hyperLink.id)) {
    co_await stores.restoreLinkAsync(hyperLink);
    co_return false;
  }
  for (std::size_t done = 0; done < contents.size(); ++done) {
    const DocCardContent& content = contents[done];
    if (stores.holdsCard(content.cardId) &&
        co_await stores.cards->removeIncludeLinkAsync(content.cardId, content.id, hyperLink.id)) {
      continue;
    }
    // Only the contents before the failing one lost their entry, so only they get it back.
    for (std::size_t i = 0; i < done; ++i) {
      co_await stores.cards->addIncludeLinkAsync(contents[i].cardId, contents[i].id, hyperLink.id);
    }
    // The linkBy entry returns only if the link did, so that it never names a missing link.
    if (co_await stores.restoreLinkAsync(hyperLink)) co_await stores.cards->addLinkByAsync(card.id, hyperLink.id);
    co_return false;
  }
  repaintLinkDocument(hyperLink);
  co_return true;
}
