/*
 * Checks LoadedCards::assemble, which joins cards and contents read separately into cards with
 * their contents in order, and records progress figures along the way. The cases are plain values
 * with no database behind them. One test covers the order and ownership of contents, the other the
 * points at which progress is recorded and what it counts.
 */
#include "controllers/loaded_cards.h"

#include <gtest/gtest.h>

namespace {

DocCard card(const QString& id, QStringList contentIds) {
  // The title list is sized before contentIds is moved from. Braced initialisers run left to
  // right, so the size is still the real one here.
  return DocCard{.id = id, .studysetId = "s", .title = QStringList(contentIds.size(), QString()),
                 .contentIds = std::move(contentIds)};
}

DocCardContent content(const QString& id, const QString& cardId, qint64 sortIndex, const QString& document = "a.pdf") {
  // The two letters of text are what the payload figure below counts.
  DocCardContent made{.id = id, .cardId = cardId, .studysetId = "s", .pickText = "tt"};
  made.sortIndex = sortIndex;
  made.filePathName = document;
  return made;
}

QStringList idsOf(const DocCardWithDetail& loaded) {
  QStringList ids;
  for (const auto& held : loaded.contents) ids << held->content.id;
  return ids;
}

TEST(LoadedCards, EachCardGetsItsOwnContentsInCardOrderWhateverOrderTheyWereRead) {
  struct Case {
    const char* name;
    QStringList listed;
    std::vector<DocCardContent> read;
    QStringList expected;
  };
  // In the second case b is listed and comes first despite its sort index 5; y (0) and z (1)
  // follow by index. In the last, x names a card that is not in the list and ends up nowhere.
  const std::vector<Case> cases = {
      {"listed order beats sort index", {"c", "a", "b"}, {content("a", "k", 0), content("b", "k", 1), content("c", "k", 2)},
       {"c", "a", "b"}},
      {"unlisted contents last, by sort index", {"b"}, {content("z", "k", 1), content("y", "k", 0), content("b", "k", 5)},
       {"b", "y", "z"}},
      {"no contents", {}, {}, {}},
      {"another card's contents stay out", {"a"}, {content("a", "k", 0), content("x", "gone", 0)}, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty card in front shows that contents are matched by card id and not by position.
    std::vector<DocCard> cards = {card("first", {}), card("k", c.listed)};
    const LoadedCards loaded = LoadedCards::assemble(std::move(cards), c.read);
    ASSERT_EQ(loaded.cards.size(), 2u);
    EXPECT_EQ(loaded.cards[0]->card.id, "first");
    EXPECT_TRUE(loaded.cards[0]->contents.empty());
    EXPECT_EQ(loaded.cards[1]->card.id, "k");
    EXPECT_EQ(idsOf(*loaded.cards[1]), c.expected);
    // Unlisted contents are added to the loaded list only; the card's own id list stays as it was
    // read.
    EXPECT_EQ(loaded.cards[1]->card.contentIds, c.listed);
  }
}

// Snapshots after every 50 cards and after the last, each counting the
// contents of the cards before it only.
TEST(LoadedCards, ProgressIsDueEveryFiftyCardsAndAfterTheLast) {
  std::vector<DocCard> cards;
  std::vector<DocCardContent> contents;
  // 101 cards are two full steps and one left over. The first 50 contents belong to a.pdf, the
  // other 51 to b.pdf.
  for (int i = 0; i < 101; ++i) {
    const QString id = QString::number(i);
    cards.push_back(card(id, {id + "c"}));
    contents.push_back(content(id + "c", id, 0, i < 50 ? "a.pdf" : "b.pdf"));
  }
  // Only the last content has a picture, so the figure appears in the final snapshot.
  contents.back().extractPicture = "p.png";
  const LoadedCards loaded = LoadedCards::assemble(std::move(cards), std::move(contents));
  ASSERT_EQ(loaded.progress.size(), 3u);
  const std::vector<std::size_t> due = {loaded.progress[0].loadedCardCount, loaded.progress[1].loadedCardCount,
                                        loaded.progress[2].loadedCardCount};
  EXPECT_EQ(due, (std::vector<std::size_t>{50, 100, 101}));
  // Taken after 50 cards, all from a.pdf, hence one document and 50 * 2 = 100 characters. The
  // total already covers all 101 cards.
  const tk::Json& at50 = loaded.progress[0].figures;
  EXPECT_EQ(at50["contentCount"], 50);
  EXPECT_EQ(at50["totalCardCount"], 101);
  EXPECT_EQ(at50["contentDocumentCount"], 1);
  EXPECT_EQ(at50["payloadCharacterCount"], 100);
  const tk::Json& last = loaded.progress[2].figures;
  EXPECT_EQ(last["maximumContentsPerDocument"], 51);
  EXPECT_EQ(last["pictureReferenceCount"], 1);
  EXPECT_EQ(last["maximumPicturesPerDocument"], 1);
  // With no cards there is no last card, so not even a closing snapshot is made.
  EXPECT_TRUE(LoadedCards::assemble({}, {}).progress.empty());
}

}  // namespace
