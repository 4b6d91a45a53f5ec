/*
 * Carries out card operations on in-memory maps and keeps a log, so that tests can check both the
 * resulting cards and the order of the writes. Nearly every write follows one pattern: look up the
 * target, check what the operation needs, ask accept, and only then change the card or content.
 * The two maps share their content objects with the cards' own lists, and store is what enters a
 * card into both. A derived controller adds the deletion of review rows on top.
 */
#pragma once

#include "controllers/pdf_card_controller.h"
#include "controllers/review_controller.h"
#include "toolkit/di/container.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

// The cards of a study set in memory. Each write is logged as "name:id";
// named writes can be refused ("name" for all, "name:id" for one), and a
// refused write changes nothing. As in the store, a card's last content
// takes the card along.
class FakeCardController : public PdfCardController {
 public:
  QCoro::Task<> initAsync() override { co_return; }
  const CardMap& cardMap() const override { return cards; }
  const ContentMap& contentMap() const override { return contents; }
  const CardListModel& cardList() const override { return list; }
  // Only builds the content; it becomes part of the card when insertCardContentAsync is called
  // with it. The ids count up as typed-1, typed-2 and so on, across all cards, so they do not
  // clash with each other.
  std::shared_ptr<DocCardContentEx> buildTextInputContentForCard(const DocCardWithDetail& card) const override {
    DocCardContent content;
    content.id = "typed-" + QString::number(++builtContents);
    content.cardId = card.card.id;
    content.studysetId = card.card.studysetId;
    content.type = EPickType::textInput;
    content.color = card.card.color;
    content.sortIndex = nextContentSortIndex(card);
    return std::make_shared<DocCardContentEx>(std::move(content));
  }
  std::shared_ptr<DocCardContentEx> buildCanvasContentForCard(const DocCardWithDetail&) const override {
    return nullptr;
  }
  QCoro::Task<bool> updateContentExtractPicutre(const DocCardContent& content, QString picturePath) override {
    const auto loaded = find(contents, content.id);
    // The caller must pass the loaded content itself: the addresses are compared, and a copy with
    // the same id is turned down. accept stands last because it writes to the log, and a failed
    // lookup should leave no entry.
    if (!loaded || &loaded->content != &content || !accept("picture", content.id)) co_return false;
    loaded->content.extractPicture = picturePath;
    loaded->refresh();
    co_return true;
  }
  qint64 nextContentSortIndex(const DocCardWithDetail& card) const override {
    qint64 next = 0;
    // One past the highest index, so gaps are not filled: indexes 0, 4 and 2 give 5. A card
    // without contents gives 0.
    for (const auto& content : card.contents) next = std::max(next, content->content.sortIndex + 1);
    return next;
  }

  QCoro::Task<bool> updateCanvasContentSizeAsync(QString contentId, QSizeF sizeMm) override {
    const auto content = find(contents, contentId);
    // Contents of another type are turned down, since their position does not hold a canvas size.
    if (!content || content->content.type != EPickType::canvas || !accept("canvasSize", contentId)) co_return false;
    content->content.position = encodeCardCanvasContentSize(sizeMm);
    content->refresh();
    co_return true;
  }
  QCoro::Task<bool> updateContentDataAsync(QString cardId, QString contentId, std::vector<TextExtractData> extract,
                                           QString pickText, QStringList includeHyperLinks) override {
    // Goes through the card, so a content that exists but belongs to another card is not found.
    const auto content = contentOf(cardId, contentId);
    if (!content || !accept("contentData", contentId)) co_return false;
    content->content.textExtractData = std::move(extract);
    content->content.pickText = std::move(pickText);
    content->content.includeHyperLinks = std::move(includeHyperLinks);
    content->refresh();
    co_return true;
  }
  QCoro::Task<bool> updateRectExtractDataAsync(QString cardId, QString contentId, std::vector<RectExtractData> rects,
                                               std::optional<QString> position, PickTextUpdate pickText) override {
    const auto content = contentOf(cardId, contentId);
    if (!content || !accept("rectData", contentId)) co_return false;
    content->content.rectExtractData = std::move(rects);
    // A given text replaces the stored one and wins over the flag. Without a text,
    // keepPickTextEmpty clears it, and with neither the stored text stays.
    if (pickText.pickText) {
      content->content.pickText = *pickText.pickText;
    } else if (pickText.keepPickTextEmpty) {
      content->content.pickText.clear();
    }
    // Without a position the stored one is kept; there is no way to clear it by leaving it out.
    if (position) content->content.position = *position;
    content->refresh();
    co_return true;
  }
  void notifyContentRefresh(const QString& contentId) override {
    // An unknown id is ignored, and the call is not logged because nothing is written.
    if (const auto content = find(contents, contentId)) content->refresh();
  }
  QCoro::Task<bool> updateContentExtractStyleAsync(QString contentId,
                                                   std::optional<EExtractDisplayStyle> style) override {
    const auto content = find(contents, contentId);
    if (!content || !accept("extractStyle", contentId)) co_return false;
    // An empty optional is stored as such, which takes a style set earlier off the content again.
    content->content.extractDisplayStyle = style;
    content->refresh();
    co_return true;
  }
  QCoro::Task<bool> updateCarColorAsync(QString cardId, quint32 color,
                                        std::optional<QHash<QString, quint32>> contentsColor) override {
    const auto card = find(cards, cardId);
    if (!card || !accept("color", cardId)) co_return false;
    card->card.color = color;
    for (const auto& content : card->contents) {
      // Without a map each content takes the card's color. With one, a content that the map does
      // not list falls back to the card's color too, so a partial map does not leave old colors
      // behind.
      content->content.color = contentsColor ? contentsColor->value(content->content.id, color) : color;
      content->refresh();
    }
    co_return true;
  }
  QCoro::Task<bool> updateTextInputContentAsync(QString contentId, QString plainText, QString styled) override {
    const auto content = find(contents, contentId);
    if (!content || content->content.type != EPickType::textInput || !accept("textInput", contentId)) co_return false;
    content->content.pickText = std::move(plainText);
    content->content.styledTextJson = std::move(styled);
    content->refresh();
    co_return true;
  }

  QCoro::Task<bool> deleteCardAsync(QString cardId) override {
    const auto card = find(cards, cardId);
    if (!card || !accept("deleteCard", cardId)) co_return false;
    // Only the map entries go. The card object still holds its contents, so whoever keeps the
    // pointer can add the whole card again.
    for (const auto& content : card->contents) contents.erase(content->content.id);
    cards.erase(cardId);
    co_return true;
  }
  QCoro::Task<bool> addNewDocCardAsync(std::shared_ptr<DocCardWithDetail> card) override {
    // A card that is already loaded counts as added: the answer is true, with no log entry, and
    // the add counter does not move.
    if (cards.contains(card->card.id)) co_return true;
    // The counter moves for each new card, refused or not. With refusedCardAdd at 2 the first add
    // passes, the second fails and the third passes again; at 0 none is refused by number, since
    // counting starts at 1.
    if (++addedCards == refusedCardAdd || !accept("addCard", card->card.id)) co_return false;
    store(card);
    co_return true;
  }
  QCoro::Task<bool> insertCardContentAsync(std::shared_ptr<DocCardContentEx> content,
                                           std::shared_ptr<DocCardWithDetail> card) override {
    // The content must already carry the card's id and must not be loaded yet. Otherwise the
    // content map would point to a card that does not list it, or lose the content it had.
    if (content->content.cardId != card->card.id || contents.contains(content->content.id)) co_return false;
    if (!accept("insertContent", content->content.id)) co_return false;
    // As in the store, a new card may come listing its first content already.
    if (std::find(card->contents.begin(), card->contents.end(), content) == card->contents.end()) {
      // The content, its id and its title are appended together, because a position in contentIds
      // also picks the title in the other list.
      card->contents.push_back(content);
      card->card.contentIds << content->content.id;
      card->card.title << QString();
    }
    // The card need not be loaded beforehand: storing it enters a new card here without touching
    // the counter of card adds.
    store(card);
    co_return true;
  }
  QCoro::Task<bool> deleteCardContentAsync(QString contentId) override {
    const auto content = find(contents, contentId);
    const auto card = content ? find(cards, content->content.cardId) : nullptr;
    if (!card || !accept("deleteContent", contentId)) co_return false;
    // Looked up before anything is removed, because the same position is needed for the title. A
    // card with fewer titles than ids is allowed for by the range check below.
    const auto index = card->card.contentIds.indexOf(contentId);
    if (index >= 0) card->card.contentIds.removeAt(index);
    if (index >= 0 && index < card->card.title.size()) card->card.title.removeAt(index);
    std::erase(card->contents, content);
    contents.erase(contentId);
    // The call is virtual, so a derived controller's own deletion runs here as well. Deleting the
    // last content thus logs deleteContent followed by deleteCard.
    if (card->contents.empty()) co_return co_await deleteCardAsync(card->card.id);
    co_return true;
  }

  QCoro::Task<bool> addLinkByAsync(QString cardId, QString linkId) override {
    const auto card = find(cards, cardId);
    if (!card || !accept("addLinkBy", cardId)) co_return false;
    card->card.linkBy << linkId;
    co_return true;
  }
  QCoro::Task<bool> removeLinkByAsync(QString cardId, QString linkId) override {
    const auto card = find(cards, cardId);
    // The id must be in the list before accept is asked, so the log holds only removals that had
    // something to remove.
    if (!card || !card->card.linkBy.contains(linkId) || !accept("removeLinkBy", cardId)) co_return false;
    card->card.linkBy.removeAll(linkId);
    co_return true;
  }
  QCoro::Task<bool> addIncludeLinkAsync(QString cardId, QString contentId, QString linkId) override {
    const auto content = contentOf(cardId, contentId);
    if (!content || !accept("addIncludeLink", contentId)) co_return false;
    content->content.includeHyperLinks << linkId;
    co_return true;
  }
  QCoro::Task<bool> removeIncludeLinkAsync(QString cardId, QString contentId, QString linkId) override {
    const auto content = contentOf(cardId, contentId);
    if (!content || !content->content.includeHyperLinks.contains(linkId) || !accept("removeIncludeLink", contentId)) {
      co_return false;
    }
    content->content.includeHyperLinks.removeAll(linkId);
    co_return true;
  }
  QCoro::Task<bool> removeMissingLinkByAsync(QString cardId, QStringList linkIds) override {
    const auto card = find(cards, cardId);
    if (!card || !accept("removeMissingLinkBy", cardId)) co_return false;
    // Removes every copy of each id and passes over ids that are not listed; the call succeeds
    // even if nothing matched.
    for (const QString& id : linkIds) card->card.linkBy.removeAll(id);
    co_return true;
  }

  QCoro::Task<bool> mergeCard(std::shared_ptr<DocCardWithDetail> target,
                              std::shared_ptr<DocCardWithDetail> source) override {
    // Both cards must be the loaded objects themselves. A separate copy with the same id would
    // take the changes while the map kept the old state.
    if (!owns(target) || !owns(source) || !accept("merge", source->card.id)) co_return false;
    // The source's lists go to the end of the target's, and the source keeps its own lists.
    // cancelMergeCard depends on both: the source's counts tell how much to cut from the end. A
    // target with 2 contents and a source with 3 make 5, and the last 3 are cut again.
    target->card.title += source->card.title;
    target->card.linkBy += source->card.linkBy;
    target->card.contentIds += source->card.contentIds;
    for (const auto& content : source->contents) {
      // The content objects move over as they are, so their entries in the content map stay valid
      // and only the owning card's id changes.
      content->content.cardId = target->card.id;
      target->contents.push_back(content);
    }
    // Moves the time by a minute so that a merge shows in it, and an undo has to hand the earlier
    // time back.
    target->card.lastUpdateTime = target->card.lastUpdateTime.addSecs(60);
    cards.erase(source->card.id);
    co_return true;
  }
  QCoro::Task<bool> cancelMergeCard(std::shared_ptr<DocCardWithDetail> target, QDateTime lastUpdateTime,
                                    std::shared_ptr<DocCardWithDetail> source) override {
    const auto count = source->card.contentIds.size();
    // Fewer ids in the target than in the source means the merge is not in there, and the count to
    // keep would fall below zero.
    if (!owns(target) || target->card.contentIds.size() < count || !accept("cancelMerge", source->card.id)) {
      co_return false;
    }
    // Cuts by length alone, without comparing ids, so whatever the merge appended must still be at
    // the end: undo later additions to the target first.
    target->card.title.resize(target->card.title.size() - source->card.title.size());
    target->card.linkBy.resize(target->card.linkBy.size() - source->card.linkBy.size());
    target->card.contentIds.resize(target->card.contentIds.size() - count);
    target->contents.resize(target->contents.size() - std::size_t(count));
    target->card.lastUpdateTime = lastUpdateTime;
    // The source still lists these contents from before the merge, so giving them back their card
    // id and storing the source restores it in full.
    for (const auto& content : source->contents) content->content.cardId = source->card.id;
    store(source);
    co_return true;
  }
  QCoro::Task<bool> reorderCardContentsAsync(QString cardId, QStringList contentIds) override {
    const auto card = find(cards, cardId);
    if (!card || !accept("reorder", cardId)) co_return false;
    // Compares sorted copies, so the new list must hold exactly the stored ids in any order. For
    // a, b, c it takes c, a, b but neither a, b nor a, b, b.
    QStringList sorted = contentIds;
    QStringList stored = card->card.contentIds;
    std::sort(sorted.begin(), sorted.end());
    std::sort(stored.begin(), stored.end());
    if (sorted != stored) co_return false;
    std::vector<std::shared_ptr<DocCardContentEx>> reordered;
    for (const QString& id : contentIds) reordered.push_back(find(contents, id));
    card->contents = std::move(reordered);
    card->card.contentIds = contentIds;
    co_return true;
  }
  QCoro::Task<> focusOnCardContentAsync(std::shared_ptr<DocCardWithDetail>, std::shared_ptr<DocCardContentEx>) override {
    co_return;
  }
  QCoro::Task<> reloadAsync() override {
    // Nothing is reloaded and the maps stay as they are. The empty part after the colon keeps the
    // entry in the form of the others.
    calls << "reload:";
    co_return;
  }

  // A loaded card with one content per id, each titled after its id.
  std::shared_ptr<DocCardWithDetail> addCard(const QString& id, const QStringList& contentIds,
                                             EPickType type = EPickType::textExtract) {
    auto card = std::make_shared<DocCardWithDetail>();
    card->card.id = id;
    card->card.studysetId = "set";
    for (const QString& contentId : contentIds) {
      DocCardContent content{.id = contentId, .cardId = id, .studysetId = "set", .type = type};
      content.filePathName = "doc";
      card->contents.push_back(std::make_shared<DocCardContentEx>(std::move(content)));
      card->card.contentIds << contentId;
      card->card.title << "title " + contentId;
    }
    // Stored directly, without accept or the add counter, so setting up a test leaves no log entry
    // and does not use up refusedCardAdd.
    store(card);
    return card;
  }

  std::optional<ContentHit> hitTestCardContent(const QString&, QPointF, const PdfViewerController&) const override {
    // Card, point and viewer are ignored; a test sets the answer beforehand, and an empty optional
    // means a miss.
    return hitUnderEveryPoint;
  }
  void setSelection(std::shared_ptr<DocCardWithDetail> card, std::shared_ptr<DocCardContentEx> content,
                    bool) override {
    // The selection is only logged, by the content's id, so the content must be non-null. It
    // changes no card.
    calls << "select:" + content->content.id;
  }

  CardMap cards;
  ContentMap contents;
  CardListModel list;
  // Accepted writes in the order they happened, along with reloads and selections, so a test can
  // compare a whole sequence at once.
  QStringList calls;
  // What every hit test finds.
  std::optional<ContentHit> hitUnderEveryPoint;
  // Entries such as "color" block that write for all cards, while "color:c1" blocks it for c1
  // alone.
  QSet<QString> refused;
  // Mutable because the builder that counts with it is const.
  mutable int builtContents = 0;
  // Counts the card adds; the one with this number is refused.
  int addedCards = 0;
  int refusedCardAdd = 0;

 private:
  // Decides on a write and logs it in one step, so it must come after the lookups and before the
  // first change. A refused write is not logged.
  bool accept(const QString& name, const QString& id) {
    if (refused.contains(name) || refused.contains(name + ":" + id)) return false;
    calls << name + ":" + id;
    return true;
  }
  // Returns the shared pointer by value, or null if the id is unknown, so a caller may erase the
  // entry and go on using the object.
  template <typename Map>
  static typename Map::mapped_type find(const Map& map, const QString& id) {
    const auto found = map.find(id);
    return found == map.end() ? nullptr : found->second;
  }
  // Searches the card's own list rather than the content map, which ties the content to the card
  // named. An unknown card and a content it does not list both give null.
  std::shared_ptr<DocCardContentEx> contentOf(const QString& cardId, const QString& contentId) const {
    const auto card = find(cards, cardId);
    if (!card) return nullptr;
    for (const auto& content : card->contents) {
      if (content->content.id == contentId) return content;
    }
    return nullptr;
  }
  // Compares pointers, not ids: a card that is not loaded finds null and a copy finds another
  // object, and both give false.
  bool owns(const std::shared_ptr<DocCardWithDetail>& card) const { return find(cards, card->card.id) == card; }
  // Replaces entries of the same id and adds the missing ones. Contents the card no longer lists
  // are not taken out of the map here, so deletions erase them on their own.
  void store(const std::shared_ptr<DocCardWithDetail>& card) {
    cards[card->card.id] = card;
    for (const auto& content : card->contents) contents[content->content.id] = content;
  }
};

// Deletes a card's review rows with the card, as the database store does.
class ReviewDroppingCardController : public FakeCardController {
 public:
  QCoro::Task<bool> deleteCardAsync(QString cardId) override {
    // Fetched before the deletion, because the study set's id is needed afterwards, when the card
    // is no longer in the map.
    const auto card = cards.contains(cardId) ? cards.at(cardId) : nullptr;
    // The review rows are touched only once the card is gone, so a refused deletion keeps both.
    // After that the result is that of the review deletion, and a ReviewController has to be
    // registered in the container.
    if (!card || !co_await FakeCardController::deleteCardAsync(cardId)) co_return false;
    co_return co_await tk::Container::instance().find<ReviewController>()->deleteByStudyCardIdAsync(
        cardId, card->card.studysetId, nullptr);
  }
};
