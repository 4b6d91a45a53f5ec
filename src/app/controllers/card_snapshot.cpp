/*
 * Saves and puts back the card fields and contents that a structural change may alter. The
 * contents are shared pointers, so copying their list does not preserve their fields; sort index
 * and card id are therefore saved beside it by position.
 */
#include "controllers/card_snapshot.h"

CardSnapshot CardSnapshot::of(const DocCardWithDetail& card) {
  CardSnapshot snapshot{card.card.title, card.card.contentIds, card.card.linkBy, card.card.lastUpdateTime,
                        card.contents,   {}};
  for (const auto& content : card.contents)
    snapshot.sortIndexAndCardIds.emplace_back(content->content.sortIndex, content->content.cardId);
  return snapshot;
}

void CardSnapshot::restore(DocCardWithDetail& card) const {
  card.card.title = title;
  card.card.contentIds = contentIds;
  card.card.linkBy = linkBy;
  card.card.lastUpdateTime = lastUpdateTime;
  card.contents = contents;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    contents[i]->content.sortIndex = sortIndexAndCardIds[i].first;
    contents[i]->content.cardId = sortIndexAndCardIds[i].second;
  }
}
