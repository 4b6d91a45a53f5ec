/*
 * Looks up cards and contents in the card controller's maps without changing them; an unknown id
 * gives null.
 */
#include "pages/command/card_store_lookup.h"

#include <algorithm>

namespace {

// The nullptr return needs a pointer-like mapped type such as shared_ptr.
template <typename Map>
typename Map::mapped_type findIn(const Map& map, const QString& id) {
  const auto found = map.find(id);
  return found == map.end() ? nullptr : found->second;
}

}  // namespace

std::shared_ptr<DocCardWithDetail> loadedCard(const PdfCardController& cards, const QString& cardId) {
  return findIn(cards.cardMap(), cardId);
}

std::shared_ptr<DocCardContentEx> loadedContent(const PdfCardController& cards, const QString& contentId) {
  return findIn(cards.contentMap(), contentId);
}

// Searches the card's own contents and not the content map, so an id that belongs to another card
// gives null here.
std::shared_ptr<DocCardContentEx> contentOfCard(const PdfCardController& cards, const QString& cardId,
                                                const QString& contentId) {
  const auto card = loadedCard(cards, cardId);
  if (!card) return nullptr;
  const auto found = std::find_if(card->contents.begin(), card->contents.end(),
                                  [&](const auto& content) { return content->content.id == contentId; });
  return found == card->contents.end() ? nullptr : *found;
}
