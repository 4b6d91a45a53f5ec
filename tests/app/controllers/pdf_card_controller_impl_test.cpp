/*
 * Checks the PDF card store against a test database: loading, changes to cards and contents,
 * selection, merging, picture statistics and the focus zoom. Tests build cards through the store,
 * run each change to its end and compare what the store holds with the rows in the tables. Failing
 * writes are produced by SQL triggers that refuse and allowAll put in and take out. Cards and
 * contents are shared objects, so a card returned by addCard is the very one the store changes
 * later, and several tests edit it directly to set up a state that the rows do not have.
 */
#include "controllers/pdf_card_controller_impl.h"

#include "../pages/command/fake_mind_map_controller.h"
#include "../pages/command/registered_fake.h"
#include "app/database/repos_test_fixture.h"
#include "controllers/review_controller.h"
#include "support/fake_document_controller.h"
#include "base/app_paths.h"
#include "utils/study_set_file_path_resolver.h"

#include <QUuid>

#include <functional>

namespace {

using tk::test::run;

// The study set stays empty here because its id exists only in the fixture, whose helpers fill it
// in. The pick text and the single one-letter extract are counted by the complexity test.
DocCardContent contentRow(const QString& id, const QString& cardId, qint64 sortIndex, qint64 page = 1) {
  DocCardContent content{.id = id, .cardId = cardId, .studysetId = "", .type = EPickType::textExtract};
  content.filePathName = "a.pdf";
  content.sortIndex = sortIndex;
  content.pickText = "text " + id;
  content.textExtractData = {{.text = "t", .bounds = {QRectF(10, 10, 40, 10)}, .pageNumber = page}};
  return content;
}

class PdfCardControllerImplTest : public ReposTest {
 protected:
  // Lists the file that the content rows name. The store is already constructed by then, but not
  // yet initialised.
  void SetUp() override { documents->listed = {StudyDocument{.filePathName = "a.pdf"}}; }

  // Can be called again for a second store over the same rows. Every store made here reports into
  // the same diagnostics list, so a test that reads the list clears it first.
  std::shared_ptr<PdfCardControllerImpl> makeStore() {
    auto made = std::make_shared<PdfCardControllerImpl>(StudySet{.id = setId, .name = "s", .dir = "s"});
    made->memoryDiagnostics = [this](const QString& label, const tk::Json& data) { diagnostics.emplace_back(label, data); };
    return made;
  }
  // A card of contents c<i> with sort index i, stored through the store.
  std::shared_ptr<DocCardWithDetail> addCard(const QString& id, int contents) {
    auto card = std::make_shared<DocCardWithDetail>();
    card->card.id = id;
    card->card.studysetId = setId;
    for (int i = 0; i < contents; ++i) {
      // Contents, listed ids and title lines grow together because the store pairs them by
      // position: card "a" with two contents gets ac0 with title t0 and ac1 with title t1.
      DocCardContent row = contentRow(id + "c" + QString::number(i), id, i);
      row.studysetId = setId;
      card->contents.push_back(std::make_shared<DocCardContentEx>(row));
      card->card.contentIds << row.id;
      card->card.title << "t" + QString::number(i);
    }
    EXPECT_TRUE(run(store->addNewDocCardAsync(card)));
    return card;
  }
  std::shared_ptr<DocCardContentEx> newContent(const QString& id, const QString& cardId, qint64 sortIndex) {
    DocCardContent row = contentRow(id, cardId, sortIndex);
    row.studysetId = setId;
    return std::make_shared<DocCardContentEx>(row);
  }
  // The trigger fires for each row that meets the condition, and the default "1" meets them all.
  // ABORT undoes only the failing statement, so earlier writes of the same transaction are left
  // for the store to roll back. The name is made of event and table, which allows one refusal for
  // each such pair at a time.
  void refuse(const QString& when, const QString& table, const QString& condition = "1") {
    execute(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %1 ON %2 WHEN %3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(when, table, condition));
  }
  // Finds the triggers by their name prefix, so it need not be told which refusals a test has set.
  void allowAll() {
    for (const auto& row : query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'refuse_%'"))
      execute("DROP TRIGGER " + QString::fromStdString(row.at("name").get<std::string>()));
  }
  // Every row of the card tables, in id order.
  QString rows(const QStringList& tables = {"DocCards", "DocCardContents"}) {
    // The fixed order makes two texts comparable even after rows were deleted and inserted again,
    // as when a merge is cancelled.
    QString text;
    for (const QString& table : tables)
      for (const auto& row : query("SELECT * FROM " + table + " ORDER BY id")) text += QString::fromStdString(row.dump()) + "\n";
    return text;
  }
  // What the store holds, in its own orders.
  QString memory() {
    QString text;
    for (const auto& [id, card] : store->cardMap()) {
      text += QString::fromStdString(card->card.toMap().dump()) + "\n";
      for (const auto& content : card->contents) text += QString::fromStdString(content->content.toMap().dump()) + "\n";
    }
    // The content map and the card list are written out beside the cards, so an entry left behind
    // in just one of the containers shows up as a difference.
    for (const auto& [id, content] : store->contentMap()) text += id + ",";
    for (const auto& card : store->cardList().cards()) text += card->card.id + ";";
    return text;
  }
  // Memory and rows agree on every loaded card and content.
  void expectRowsMatchMemory() {
    // Goes from memory to the rows, so a row that no loaded card accounts for is not noticed here.
    // A failed ASSERT leaves this helper only, and the calling test goes on.
    for (const auto& [id, card] : store->cardMap()) {
      const auto row = run(DocCardRepos().getAsync(id, *database()));
      ASSERT_TRUE(row) << id.toStdString();
      EXPECT_EQ(row->contentIds, card->card.contentIds);
      EXPECT_EQ(row->title, card->card.title);
      for (const auto& content : card->contents) {
        const auto stored = run(DocCardContentRepos().getAsync(content->content.id, *database()));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->sortIndex, content->content.sortIndex);
        EXPECT_EQ(stored->cardId, content->content.cardId);
      }
    }
  }

  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  RegisteredFake<DocumentController, FakeDocumentController> documents;
  std::vector<std::pair<QString, tk::Json>> diagnostics;
  std::shared_ptr<PdfCardControllerImpl> store = makeStore();
};

TEST_F(PdfCardControllerImplTest, OneLoadReadsAllCardsInTwoStatementsInStoredOrderWithProgressEveryFiftyCards) {
  // Makes k000 to k119 with two contents each. With the card of three below that comes to 121
  // cards and 243 contents.
  for (int i = 0; i < 120; ++i) addCard(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), 2);
  // A card that lists its contents against their sort indexes.
  const auto listed = addCard("listed", 3);
  // Written straight into the row, so the listed order disagrees with sort indexes 0, 1 and 2, and
  // only a store that loads afresh can see it.
  execute("UPDATE DocCards SET contentIds = ? WHERE id = 'listed'",
          {std::string(R"(["listedc2","listedc0","listedc1"])")});

  auto loaded = makeStore();
  QStringList statements;
  // Set after the cards are stored, so that only the statements of the load are counted.
  database()->setStatementObserver([&](const QString& sql) { statements << sql; });
  diagnostics.clear();
  loaded->onInit();
  run(loaded->initAsync());
  // The second call must find the load done: the two statements counted below cover both calls.
  run(loaded->initAsync());
  // The observer refers to a local list, so it is taken off before that list goes away.
  database()->setStatementObserver({});

  EXPECT_EQ(statements.size(), 2) << statements.join("\n").toStdString();
  EXPECT_EQ(loaded->debugCardCount(), 121);
  EXPECT_EQ(loaded->debugCardContentCount(), 243);
  EXPECT_EQ(loaded->cardList().rowCount(), 121);
  QStringList order;
  for (const auto& content : loaded->cardMap().at("listed")->contents) order << content->content.id;
  EXPECT_EQ(order, (QStringList{"listedc2", "listedc0", "listedc1"}));
  std::vector<qint64> progress;
  for (const auto& [label, data] : diagnostics)
    if (label == "pdf_card.load.contents.progress") progress.push_back(data["loadedCardCount"].get<qint64>());
  // One report comes at each full fifty and one at the end, for the last 21 cards.
  EXPECT_EQ(progress, (std::vector<qint64>{50, 100, 121}));
  EXPECT_EQ(diagnostics.front().first, "pdf_card.load.cards.start");
}

// Each change runs twice on one store. Refused, it must return false and leave both texts as they
// were; allowed, it must succeed, which shows that the refusal and not a bad argument made it
// fail.
TEST_F(PdfCardControllerImplTest, EveryMutationThatTheDatabaseRefusesLeavesRowsAndMemoryAsTheyWere) {
  struct Case {
    const char* name;
    QString when;
    QString table;
    QString condition;
    // Gets the store as a parameter because the loop puts a new one in place for each case, after
    // this list has been built.
    std::function<QCoro::Task<bool>(PdfCardControllerImpl&)> change;
  };
  // A condition other than "1" lets writes to other rows through. The reorder is refused only at
  // ac0 and the recolouring only at ac2, so a change that is already partly written has to be
  // undone.
  const std::vector<Case> cases{
      {"add a card", "INSERT", "DocCards", "1",
       [this](PdfCardControllerImpl& cards) {
         // Built inside the call, so that the second run starts with a fresh card and not with one
         // the refused run has handled.
         auto card = std::make_shared<DocCardWithDetail>();
         card->card = {.id = "new", .studysetId = setId, .title = {"n"}, .contentIds = {"n0"}};
         card->contents = {newContent("n0", "new", 0)};
         return cards.addNewDocCardAsync(card);
       }},
      {"append a content", "UPDATE", "DocCards", "1",
       [this](PdfCardControllerImpl& cards) {
         return cards.insertCardContentAsync(newContent("x", "a", 9), cards.cardMap().at("a"));
       }},
      {"delete a content", "DELETE", "DocCardContents", "1",
       [](PdfCardControllerImpl& cards) { return cards.deleteCardContentAsync("ac1"); }},
      {"delete a card", "DELETE", "DocCards", "1",
       [](PdfCardControllerImpl& cards) { return cards.deleteCardAsync("a"); }},
      {"reorder, the second content row refused", "UPDATE", "DocCardContents", "NEW.id = 'ac0'",
       [](PdfCardControllerImpl& cards) { return cards.reorderCardContentsAsync("a", {"ac2", "ac0", "ac1"}); }},
      {"recolour", "UPDATE", "DocCardContents", "NEW.id = 'ac2'",
       [](PdfCardControllerImpl& cards) { return cards.updateCarColorAsync("a", 0xFF112233, std::nullopt); }},
      {"merge", "DELETE", "DocCards", "1",
       [](PdfCardControllerImpl& cards) { return cards.mergeCard(cards.cardMap().at("a"), cards.cardMap().at("b")); }},
      {"text data", "UPDATE", "DocCardContents", "1",
       [](PdfCardControllerImpl& cards) { return cards.updateContentDataAsync("a", "ac0", {}, "new", {"l"}); }},
      {"rectangle data", "UPDATE", "DocCardContents", "1",
       [](PdfCardControllerImpl& cards) {
         return cards.updateRectExtractDataAsync("a", "ac0", {RectExtractData{.rect = {{}}}}, "p", {});
       }},
      {"picture", "UPDATE", "DocCardContents", "1",
       [](PdfCardControllerImpl& cards) {
         // The picture update wants the store's own record, so it is looked up at the time of the
         // call.
         return cards.updateContentExtractPicutre(cards.contentMap().at("ac0")->content, "p.png");
       }},
      {"extract style", "UPDATE", "DocCardContents", "1",
       [](PdfCardControllerImpl& cards) { return cards.updateContentExtractStyleAsync("ac0", EExtractDisplayStyle::border); }},
      {"link to the card", "UPDATE", "DocCards", "1",
       [](PdfCardControllerImpl& cards) { return cards.addLinkByAsync("a", "l9"); }},
      {"link removed from the card", "UPDATE", "DocCards", "1",
       [](PdfCardControllerImpl& cards) { return cards.removeLinkByAsync("a", "l1"); }},
      {"link in a content", "UPDATE", "DocCardContents", "1",
       [](PdfCardControllerImpl& cards) { return cards.addIncludeLinkAsync("a", "ac0", "l9"); }},
      {"link removed from a content", "UPDATE", "DocCardContents", "1",
       [](PdfCardControllerImpl& cards) { return cards.removeIncludeLinkAsync("a", "ac0", "i1"); }},
      {"missing links dropped", "UPDATE", "DocCards", "1",
       [](PdfCardControllerImpl& cards) { return cards.removeMissingLinkByAsync("a", {"l1"}); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The rows go before the new store loads, so each case starts with empty tables and an empty
    // memory.
    execute("DELETE FROM DocCards");
    execute("DELETE FROM DocCardContents");
    store = makeStore();
    run(store->initAsync());
    const auto a = addCard("a", 3);
    addCard("b", 2);
    // The link removed by a case, l1, stands between two others. Putting it back at the end after
    // a refusal would change the memory text. The same holds for i1 among the included links.
    ASSERT_TRUE(run(store->addLinkByAsync("a", "l0")));
    ASSERT_TRUE(run(store->addLinkByAsync("a", "l1")));
    ASSERT_TRUE(run(store->addLinkByAsync("a", "l2")));
    for (const QString& link : {"i0", "i1", "i2"}) ASSERT_TRUE(run(store->addIncludeLinkAsync("a", "ac0", link)));
    const QString rowsBefore = rows();
    const QString memoryBefore = memory();
    // Set only after the cards and links are in place, since storing them writes to the same
    // tables.
    refuse(test.when, test.table, test.condition);
    EXPECT_FALSE(run(test.change(*store)));
    EXPECT_EQ(rows(), rowsBefore);
    EXPECT_EQ(memory(), memoryBefore);
    allowAll();
    EXPECT_TRUE(run(test.change(*store)));
    expectRowsMatchMemory();
  }
}

// Goes through the rules that bind a card's contents, listed ids, title lines and sort indexes:
// they keep equal length and the same order through adding, inserting, reordering and deleting,
// and input that would break this is refused.
TEST_F(PdfCardControllerImplTest, StructuralChangesKeepTitlesIdsAndSortIndexesInLine) {
  run(store->initAsync());
  auto noTitles = std::make_shared<DocCardWithDetail>();
  noTitles->card = {.id = "two", .studysetId = setId, .contentIds = {"two0", "two1"}};
  noTitles->contents = {newContent("two0", "two", 0), newContent("two1", "two", 1)};
  // Two contents need two title lines. This card ends up with a single empty one, so it is not
  // stored.
  EXPECT_FALSE(run(store->addNewDocCardAsync(noTitles)));
  EXPECT_EQ(noTitles->card.title, QStringList{QString()}) << "the one empty line stays";

  const auto a = addCard("a", 2);
  a->contents[1]->content.sortIndex = 5;
  // The next index is one above the largest, here 5 + 1; the number of contents would give 2.
  EXPECT_EQ(store->nextContentSortIndex(*a), 6);
  // Set back so that the content inserted next, with index 2, has the highest index and comes
  // last.
  a->contents[1]->content.sortIndex = 1;
  ASSERT_TRUE(run(store->insertCardContentAsync(newContent("new", "a", 2), a)));
  EXPECT_EQ(a->card.contentIds, (QStringList{"ac0", "ac1", "new"}));
  // An inserted content brings an empty title line with it, which keeps both lists at three.
  EXPECT_EQ(a->card.title, (QStringList{"t0", "t1", ""}));
  EXPECT_FALSE(run(store->insertCardContentAsync(newContent("new", "a", 3), a))) << "the id is loaded";
  EXPECT_FALSE(run(store->insertCardContentAsync(newContent("other", "a", 3), std::make_shared<DocCardWithDetail>(*a))))
      << "a copy of the stored card";

  const qint64 version = a->contents[0]->version.value();
  // The titles move with their contents: t0, t1 and the empty line become the empty line, t1, t0.
  // Sort indexes are given anew from 0, so ac0 goes from 0 to 2, and its version rises by one.
  ASSERT_TRUE(run(store->reorderCardContentsAsync("a", {"new", "ac1", "ac0"})));
  EXPECT_EQ(a->card.title, (QStringList{"", "t1", "t0"}));
  EXPECT_EQ(a->contents[2]->content.id, "ac0");
  EXPECT_EQ(a->contents[2]->content.sortIndex, 2);
  EXPECT_EQ(a->contents[2]->version.value(), version + 1);
  // The list must name each content exactly once. The three wrong ones leave one out, repeat one
  // and name a stranger; the last two have the right length, so counting alone would not catch
  // them.
  for (const QStringList& wrong : {QStringList{"new", "ac1"}, QStringList{"new", "ac1", "ac1"}, QStringList{"new", "ac1", "x"}})
    EXPECT_FALSE(run(store->reorderCardContentsAsync("a", wrong)));
  expectRowsMatchMemory();

  // Changes memory only, and therefore comes after the comparison with the rows. An id and a title
  // line go together, so the two lists still match while the content itself remains loaded.
  a->card.contentIds.removeAll("ac1");
  a->card.title.removeLast();
  EXPECT_FALSE(run(store->deleteCardContentAsync("ac1"))) << "no longer listed by its card";

  // Contents equal in sort index and listed position keep their order.
  const auto unlisted = addCard("u", 2);
  // The listed ids match no content and all sort indexes are 0, so nothing but the present order
  // can decide. The insertion then writes the list anew from the contents, and the unknown ids
  // vanish.
  unlisted->card.contentIds = {"gone0", "gone1"};
  for (const auto& content : unlisted->contents) content->content.sortIndex = 0;
  ASSERT_TRUE(run(store->insertCardContentAsync(newContent("u2", "u", 0), unlisted)));
  EXPECT_EQ(unlisted->card.contentIds, (QStringList{"uc0", "uc1", "u2"}));

  const auto single = addCard("single", 1);
  // A card does not outlive its last content: deleting that one removes the card from memory and
  // from its table.
  ASSERT_TRUE(run(store->deleteCardContentAsync("singlec0")));
  EXPECT_FALSE(store->cardMap().contains("single"));
  EXPECT_FALSE(run(DocCardRepos().getAsync("single", *database())));
}

TEST_F(PdfCardControllerImplTest, SelectionTakesOnlyTheStoresObjectsAndLaysOutOldThenNewDocuments) {
  RegisteredFake<MindMapController, FakeMindMapController> mindMap;
  run(store->initAsync());
  const auto a = addCard("a", 1);
  const auto b = addCard("b", 1);
  // Changed in memory only. It gives the two cards different files, so the calls below tell which
  // document was laid out again.
  b->contents[0]->content.filePathName = "b.pdf";

  store->setSelection(std::make_shared<DocCardWithDetail>(*a), a->contents[0]);
  EXPECT_FALSE(store->selectedContent()) << "a copy is no card of the store";
  // With nothing selected, clearing is no change and must not raise the revision.
  store->clearSelected();
  EXPECT_EQ(store->selectionRevision.value(), 0);

  // Drops what the fake recorded while the cards were being added.
  documents->calls.clear();
  store->setSelection(b, b->contents[0]);
  store->setSelection(a, a->contents[0]);
  // Choosing the same content again lays out its document and selects its node once more, but does
  // not raise the revision. The calls are therefore b for the first selection, b and a for the
  // second, and a for the third, while the revision stops at 2.
  store->setSelection(a, a->contents[0]);
  EXPECT_EQ(store->selectionRevision.value(), 2);
  EXPECT_EQ(documents->calls, (QStringList{"invalidate b.pdf", "invalidate b.pdf", "invalidate a.pdf", "invalidate a.pdf"}));
  EXPECT_EQ(mindMap->calls.count("selectNode:a"), 2);

  EXPECT_TRUE(store->getTextExtractHightLightRect("a.pdf", 1).empty()) << "the selected content paints itself";
  ASSERT_EQ(store->getTextExtractHightLightRect("b.pdf", 1).size(), 1u);
  // The extract lies on page 1, so the other page has no highlight.
  EXPECT_TRUE(store->getTextExtractHightLightRect("b.pdf", 2).empty());
  const auto cleared = mindMap->calls.count("clearNode:");
  // After clearing, the content of a.pdf is painted among the stored highlights again, which is
  // why the next line finds one where there was none before.
  store->clearSelected(false);
  EXPECT_EQ(store->getTextExtractHightLightRect("a.pdf", 1).size(), 1u);
  EXPECT_EQ(mindMap->calls.count("clearNode:"), cleared) << "the mind map is left alone";
}

// Merges card b, which has a review history, into card a and then takes the merge back. The rows
// of four tables must read as before, apart from the target's sort indexes.
TEST_F(PdfCardControllerImplTest, MergeThenCancelMergeBringsBackEveryCardAndReviewRow) {
  const auto reviews = std::make_shared<ReviewController>();
  tk::Container::instance().put<ReviewController>(reviews);
  const auto group = run(reviews->createReviewGroupAsync("g", 0, setId));
  ASSERT_TRUE(group);
  run(store->initAsync());
  const auto target = addCard("a", 2);
  const auto source = addCard("b", 2);
  // The gap between 3 and 7 makes the renumbering visible. The same values are written to the rows
  // below, because this assignment reaches memory only.
  target->contents[0]->content.sortIndex = 3;
  target->contents[1]->content.sortIndex = 7;
  ASSERT_TRUE(run(reviews->addStudyCardToReviewGroupAsync(group->id, "b", setId)));
  const auto reviewCard = run(reviews->getReviewCardsByGroupAsync(group->id)).front();
  // Saving a result gives the review card a record, so that both review tables have something to
  // lose and to get back.
  ASSERT_TRUE(run(reviews->saveReviewResultAsync(ReviewDifficulty::normal, reviewCard.id, QDateTime::currentDateTime())));
  const QStringList tables{"DocCards", "DocCardContents", "ReviewCards", "ReviewRecords"};
  execute("UPDATE DocCardContents SET sortIndex = 3 WHERE id = 'ac0'");
  execute("UPDATE DocCardContents SET sortIndex = 7 WHERE id = 'ac1'");
  const QString before = rows(tables);
  // The caller has to keep this time from before the merge, since cancelling takes it as an
  // argument to restore the row.
  const QDateTime lastUpdate = target->card.lastUpdateTime;

  ASSERT_TRUE(run(store->mergeCard(target, source)));
  std::vector<qint64> sortIndexes;
  for (const auto& content : target->contents) sortIndexes.push_back(content->content.sortIndex);
  // The target's contents come first and the source's after them, numbered without gaps from 0.
  EXPECT_EQ(sortIndexes, (std::vector<qint64>{0, 1, 2, 3}));
  EXPECT_EQ(source->contents[0]->content.cardId, "a");
  EXPECT_FALSE(store->cardMap().contains("b"));
  EXPECT_TRUE(query("SELECT id FROM ReviewCards WHERE studyCardId = 'b'").empty());
  // The review rows are gone from the tables and live on in the source card's snapshot, so the
  // caller must hold on to this object for as long as the merge may be cancelled.
  ASSERT_TRUE(source->reviewSnapshot);

  ASSERT_TRUE(run(store->cancelMergeCard(target, lastUpdate, source)));
  // The very same object returns, at the end of the list, and its snapshot has been used up.
  EXPECT_EQ(store->cardList().cards().back(), source);
  EXPECT_FALSE(source->reviewSnapshot);
  // The target keeps the sort indexes the merge gave it.
  execute("UPDATE DocCardContents SET sortIndex = 3 WHERE id = 'ac0'");
  execute("UPDATE DocCardContents SET sortIndex = 7 WHERE id = 'ac1'");
  EXPECT_EQ(rows(tables), before);
  tk::Container::instance().remove<ReviewController>(true);
}

TEST_F(PdfCardControllerImplTest, AFailedWriteRepaintsWithTheStoredValueAndPutsALinkBackAtItsPlace) {
  run(store->initAsync());
  const auto a = addCard("a", 2);
  for (const QString& link : {"l0", "l1", "l2"}) ASSERT_TRUE(run(store->addLinkByAsync("a", link)));
  const auto content = a->contents[0];
  ASSERT_TRUE(run(store->updateContentExtractPicutre(content->content, "old.png")));
  EXPECT_FALSE(run(store->updateContentExtractPicutre(DocCardContent(content->content), "copy.png")))
      << "a copy of the stored record";
  // Both refusals come only now, because the links and the first picture above have to be written.
  refuse("UPDATE", "DocCardContents");
  refuse("UPDATE", "DocCards");

  qint64 version = content->version.value();
  EXPECT_FALSE(run(store->updateContentExtractPicutre(content->content, "new.png")));
  EXPECT_EQ(content->content.extractPicture, "old.png");
  EXPECT_EQ(content->version.value(), version + 2) << "shown with the new name, then with the stored one";
  version = content->version.value();
  EXPECT_FALSE(run(store->updateContentDataAsync("a", "ac0", {}, "x", {})));
  EXPECT_EQ(content->version.value(), version + 2);
  version = content->version.value();
  // Recolouring goes through all contents of the card; the first one stands for them here.
  EXPECT_FALSE(run(store->updateCarColorAsync("a", 0xFF00FF00, std::nullopt)));
  EXPECT_EQ(content->version.value(), version + 2);

  // l1 lies in the middle, so a link merely appended after the failure would give l0, l2, l1.
  EXPECT_FALSE(run(store->removeLinkByAsync("a", "l1")));
  EXPECT_EQ(a->card.linkBy, (QStringList{"l0", "l1", "l2"}));
  EXPECT_FALSE(run(store->removeLinkByAsync("a", "absent")));
}

TEST_F(PdfCardControllerImplTest, PictureStatisticsCountOnlyFilesInsideTheStudySetFolder) {
  const QString folder = run(AppPaths::studySetDirectoryAsync(setId));
  {
    // The enclosing block closes the file, so its five bytes are written out before the store asks
    // for the size.
    QFile inside(folder + "/inside.png");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("12345");
  }
  // This file does exist at the absolute path used below, so leaving it out of the figures cannot
  // come from its being missing.
  QFile outside(dataDir.path() + "/outside.png");
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("1234567890");
  outside.close();
  run(store->initAsync());
  const auto a = addCard("a", 4);
  // One picture inside the folder, one path that climbs out of it, one absolute path elsewhere and
  // one name inside without a file. All four count as references; only the first and last are
  // looked up, and the first alone adds its 5 bytes.
  const QStringList pictures{"inside.png", "../outside.png", dataDir.path() + "/outside.png", "gone.png"};
  // Set in memory only, which is enough because the statistics go by the loaded contents.
  for (int i = 0; i < 4; ++i) a->contents[std::size_t(i)]->content.extractPicture = pictures[i];

  const tk::Json stats = run(store->_logExtractPictureFileStatsAsync());
  EXPECT_EQ(stats["pictureReferenceCount"], 4);
  EXPECT_EQ(stats["uniquePictureFileCount"], 2) << "the two paths outside the folder are not looked at";
  EXPECT_EQ(stats["existingPictureFileCount"], 1);
  EXPECT_EQ(stats["missingPictureFileCount"], 1);
  EXPECT_EQ(stats["pictureCompressedBytes"], 5);
  EXPECT_EQ(StudySetFilePathResolver::resolveInside("../outside.png", folder), std::nullopt);
}

// Figures that nothing added to stay out; the others, zero or more, follow
// the order of their keys.
TEST_F(PdfCardControllerImplTest, ContentComplexityListsTheCountedFiguresInTheOrderOfTheirKeys) {
  run(store->initAsync());
  const auto a = addCard("a", 2);
  // Two character rectangles against one line rectangle, so that the two figures cannot be mixed
  // up unnoticed.
  a->contents[0]->content.textExtractData[0].charBounds = {QRectF(10, 10, 5, 10), QRectF(15, 10, 5, 10)};
  DocCardContent& rectangle = a->contents[1]->content;
  rectangle.type = EPickType::rectangleExtract;
  // The helper makes text extracts, so the text has to go for this content to count as a rectangle
  // only.
  rectangle.textExtractData.clear();
  rectangle.rectExtractData = {
      {.rect = {{.pageNumber = 1, .offset = {1, 2}, .width = 3, .height = 4}, {.pageNumber = 1, .width = 1, .height = 1}},
       .pageNumber = 1}};
  rectangle.extractPicture = "p.png";
  // Leaves the pick text of the first content, "text ac0", as the only payload, which makes the 8
  // characters expected below.
  rectangle.pickText.clear();
  // Compared as text, so the order of the keys matters and an extra figure would fail the test
  // too.
  EXPECT_EQ(store->debugContentComplexity().dump(),
            R"({"characterBounds":2,"contents":2,"extractTextCharacters":1,"payloadCharacters":8,)"
            R"("pictureReferences":1,"rectangleExtractContents":1,"rectangleExtracts":1,"rectanglePositions":2,)"
            R"("textBounds":1,"textExtractContents":1,"textExtracts":1})");
}

TEST(PdfCardFocusZoom, ShowsTheRectangleInSevenTenthsOfTheViewAndNeverBelowTheSmallestZoom) {
  // The smaller of the two ratios wins, so that the whole rectangle fits: 0.7 * 1000 / 700 is 1.0
  // across and 0.7 * 800 / 100 is 5.6 down.
  EXPECT_DOUBLE_EQ(PdfCardControllerImpl::_calculateFocusZoom({1000, 800}, {700, 100}, 0.1), 1.0);
  // The same sizes give 1.0 again, which the smallest zoom of 1.5 then raises.
  EXPECT_DOUBLE_EQ(PdfCardControllerImpl::_calculateFocusZoom({1000, 800}, {700, 100}, 1.5), 1.5);
  // An empty rectangle must not divide by zero. The result is that of sides of 1: 700 across, 560
  // down, and the smaller is taken.
  EXPECT_DOUBLE_EQ(PdfCardControllerImpl::_calculateFocusZoom({1000, 800}, {0, 0}, 0.1), 560.0);
  DocCardContent canvas{.type = EPickType::rectangleExtract};
  canvas.rectExtractData = {RectExtractData{.rect = {{.offset = {1, 2}, .width = 3, .height = 4}}}};
  EXPECT_EQ(PdfCardControllerImpl::getCanvasRectExtractRect(canvas), QRectF(1, 2, 3, 4));
  // A canvas rectangle is defined only for an entry with a single position; a second one, even
  // empty, gives no result.
  canvas.rectExtractData.front().rect.push_back({});
  EXPECT_EQ(PdfCardControllerImpl::getCanvasRectExtractRect(canvas), std::nullopt);
}

}  // namespace
