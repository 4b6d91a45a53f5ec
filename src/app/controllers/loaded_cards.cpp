/*
 * Groups the contents by card, puts each card's own contents in order and wraps cards and contents
 * in shared objects. Running figures are updated with each content, so a progress snapshot covers
 * the cards loaded up to that point and no later ones.
 */
#include "controllers/loaded_cards.h"

#include "database/repos/doc_card_content_repos.h"
#include "utils/largest_count.h"

#include <QHash>

#include <unordered_map>

namespace {

constexpr std::size_t kProgressEvery = 50;

// What the load has read so far, for its progress snapshots.
struct LoadFigures {
  qint64 contentCount = 0;
  qint64 pictureReferenceCount = 0;
  qint64 payloadCharacterCount = 0;
  QHash<QString, qint64> contentsPerDocument;
  QHash<QString, qint64> picturesPerDocument;

  void add(const DocCardContent& content) {
    ++contentCount;
    ++contentsPerDocument[content.filePathName];
    if (!content.extractPicture.isEmpty()) {
      ++pictureReferenceCount;
      ++picturesPerDocument[content.filePathName];
    }
    payloadCharacterCount += content.pickText.size() + content.styledTextJson.size() + content.position.size();
  }
  tk::Json snapshot(std::size_t loaded, std::size_t total) const {
    return {{"loadedCardCount", loaded},
            {"totalCardCount", total},
            {"contentCount", contentCount},
            {"pictureReferenceCount", pictureReferenceCount},
            {"contentDocumentCount", contentsPerDocument.size()},
            {"maximumContentsPerDocument", largestCount(contentsPerDocument)},
            {"maximumPicturesPerDocument", largestCount(picturesPerDocument)},
            {"payloadCharacterCount", payloadCharacterCount}};
  }
};

}  // namespace

LoadedCards LoadedCards::assemble(std::vector<DocCard> cards, std::vector<DocCardContent> contents) {
  std::unordered_map<QString, std::vector<DocCardContent>> contentsByCard;
  for (DocCardContent& content : contents) contentsByCard[content.cardId].push_back(std::move(content));
  LoadedCards loaded;
  loaded.cards.reserve(cards.size());
  LoadFigures figures;
  for (DocCard& card : cards) {
    // The subscript makes an empty list for a card without contents, so such a card is still
    // loaded, with nothing in it.
    std::vector<DocCardContent> own = std::move(contentsByCard[card.id]);
    DocCardContentRepos::sortInCardOrder(own, card.contentIds);
    std::vector<std::shared_ptr<DocCardContentEx>> held;
    held.reserve(own.size());
    for (DocCardContent& content : own) {
      // Must come before the move on the next line, which may leave the content's strings empty.
      figures.add(content);
      held.push_back(std::make_shared<DocCardContentEx>(std::move(content)));
    }
    // The card is moved away here, so its id and contentIds have to be read above.
    loaded.cards.push_back(
        std::make_shared<DocCardWithDetail>(DocCardWithDetail{.card = std::move(card), .contents = std::move(held)}));
    const std::size_t count = loaded.cards.size();
    // 120 cards give snapshots at 50, 100 and 120; 100 cards give 50 and 100, the last not
    // doubled; no cards give none.
    if (count % kProgressEvery == 0 || count == cards.size())
      loaded.progress.push_back({count, figures.snapshot(count, cards.size())});
  }
  return loaded;
}
