/*
 * Keeps cards and their contents in two maps that point to the same content objects, so a change
 * made through one is seen through the other. A test fills them with store, lets the commands add
 * and remove link ids, and reads the lists back with linkBy and includeHyperLinks. The four link
 * operations look up their target and change it through edit or includes, which answer false when
 * it is not there. The other writes that return a bool answer false and change nothing.
 */
#pragma once

// The card store in memory, with only the link lists it keeps in step with
// the link store (FakeHyperLinkController); writes can be refused per
// operation.
#include "controllers/pdf_card_controller.h"
#include "fake_hyper_link_controller.h"

#include <QSet>

#include <map>

class FakePdfCardController : public PdfCardController {
 public:
  QCoro::Task<> initAsync() override { co_return; }
  const CardMap& cardMap() const override { return cards; }
  const ContentMap& contentMap() const override { return contents; }
  const CardListModel& cardList() const override { return list; }
  qint64 nextContentSortIndex(const DocCardWithDetail&) const override { return 0; }
  std::shared_ptr<DocCardContentEx> buildTextInputContentForCard(const DocCardWithDetail&) const override {
    return nullptr;
  }
  std::shared_ptr<DocCardContentEx> buildCanvasContentForCard(const DocCardWithDetail&) const override {
    return nullptr;
  }
  // Reports failure rather than success, as the other writes outside the link lists do, so a
  // command that depends on one cannot seem to work here.
  QCoro::Task<bool> updateContentExtractPicutre(const DocCardContent&, QString) override { co_return false; }
  QCoro::Task<bool> updateCanvasContentSizeAsync(QString, QSizeF) override { co_return false; }
  QCoro::Task<bool> updateContentDataAsync(QString, QString, std::vector<TextExtractData>, QString,
                                           QStringList) override {
    co_return false;
  }
  QCoro::Task<bool> updateRectExtractDataAsync(QString, QString, std::vector<RectExtractData>, std::optional<QString>,
                                               PickTextUpdate) override {
    co_return false;
  }
  void notifyContentRefresh(const QString&) override {}
  QCoro::Task<bool> updateContentExtractStyleAsync(QString, std::optional<EExtractDisplayStyle>) override {
    co_return false;
  }
  QCoro::Task<bool> updateCarColorAsync(QString, quint32, std::optional<QHash<QString, quint32>>) override {
    co_return false;
  }
  QCoro::Task<bool> updateTextInputContentAsync(QString, QString, QString) override { co_return false; }
  QCoro::Task<bool> deleteCardAsync(QString) override { co_return false; }
  QCoro::Task<bool> addNewDocCardAsync(std::shared_ptr<DocCardWithDetail>) override { co_return false; }
  QCoro::Task<bool> insertCardContentAsync(std::shared_ptr<DocCardContentEx>,
                                           std::shared_ptr<DocCardWithDetail>) override {
    co_return false;
  }
  QCoro::Task<bool> deleteCardContentAsync(QString) override { co_return false; }
  // Appends without looking for the id first, so adding the same link twice leaves it in the list
  // twice. The only failure is an unknown card.
  QCoro::Task<bool> addLinkByAsync(QString cardId, QString linkId) override {
    co_return edit(cardId, [&](DocCard& card) {
      card.linkBy << linkId;
      return true;
    });
  }
  // Takes out one occurrence and answers false if the id is not in the list, so undoing the same
  // link twice is noticed.
  QCoro::Task<bool> removeLinkByAsync(QString cardId, QString linkId) override {
    co_return edit(cardId, [&](DocCard& card) { return card.linkBy.removeOne(linkId); });
  }
  // The refusal is checked before anything is looked up, so a refused content keeps its list as it
  // was. Removal does not ask refusedContents, which lets a test block the adding alone.
  QCoro::Task<bool> addIncludeLinkAsync(QString cardId, QString contentId, QString linkId) override {
    co_return !refusedContents.contains(contentId) && includes(cardId, contentId, [&](QStringList& ids) {
      ids << linkId;
      return true;
    });
  }
  QCoro::Task<bool> removeIncludeLinkAsync(QString cardId, QString contentId, QString linkId) override {
    // Like removeLinkByAsync, this is false when the link is not listed.
    co_return includes(cardId, contentId, [&](QStringList& ids) { return ids.removeOne(linkId); });
  }
  QCoro::Task<bool> removeMissingLinkByAsync(QString, QStringList) override { co_return false; }
  QCoro::Task<bool> mergeCard(std::shared_ptr<DocCardWithDetail>, std::shared_ptr<DocCardWithDetail>) override {
    co_return false;
  }
  QCoro::Task<bool> cancelMergeCard(std::shared_ptr<DocCardWithDetail>, QDateTime,
                                    std::shared_ptr<DocCardWithDetail>) override {
    co_return false;
  }
  QCoro::Task<bool> reorderCardContentsAsync(QString, QStringList) override { co_return false; }
  QCoro::Task<> focusOnCardContentAsync(std::shared_ptr<DocCardWithDetail> card,
                                        std::shared_ptr<DocCardContentEx> content) override {
    // Notes the ids rather than the pointers, so the entries can be compared after the card is
    // gone. Both arguments must be non-null.
    focused.emplace_back(card->card.id, content->content.id);
    co_return;
  }
  QCoro::Task<> reloadAsync() override { co_return; }

  // Stores a card with contents of the given ids.
  void store(const QString& cardId, const QStringList& contentIds) {
    auto card = std::make_shared<DocCardWithDetail>();
    card->card.id = cardId;
    for (const QString& id : contentIds) {
      DocCardContent record;
      record.id = id;
      record.cardId = cardId;
      auto content = std::make_shared<DocCardContentEx>(record);
      card->contents.push_back(content);
      // The same pointer as in the card's list. A copy here would let the link lists seen through
      // the card and through the content map drift apart.
      contents[id] = content;
    }
    cards[cardId] = card;
  }
  // Returns a copy, so a list taken before a command can be compared with the one after it. An id
  // that was not stored makes at throw.
  QStringList linkBy(const QString& cardId) const { return cards.at(cardId)->card.linkBy; }
  QStringList includeHyperLinks(const QString& contentId) const {
    return contents.at(contentId)->content.includeHyperLinks;
  }

  CardMap cards;
  ContentMap contents;
  CardListModel list;
  // Ids of contents for which addIncludeLinkAsync fails. With one end of a link in here, a test
  // can see what happens to the part already written at the other end.
  QSet<QString> refusedContents;
  // Card and content ids brought into view, in order.
  std::vector<std::pair<QString, QString>> focused;

 private:
  // Runs change on the card and passes on its result, so false means either an unknown card or a
  // change that did nothing. The change is not called when the card is missing.
  template <typename Change>
  bool edit(const QString& cardId, Change change) {
    const auto found = cards.find(cardId);
    return found != cards.end() && change(found->second->card);
  }
  // As edit, for the link list of a content. Both ids must be known, but they are looked up
  // separately: the content's own cardId is not compared with the card given.
  template <typename Change>
  bool includes(const QString& cardId, const QString& contentId, Change change) {
    const auto found = contents.find(contentId);
    return cards.count(cardId) && found != contents.end() && change(found->second->content.includeHyperLinks);
  }
};
