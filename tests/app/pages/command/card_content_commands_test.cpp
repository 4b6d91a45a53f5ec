/*
 * Runs the commands that add and delete card contents and whole cards, first as single command
 * objects and later through a CommandManager that keeps the history. Cards, links and mind map
 * nodes live in fake controllers, while study set, drawing and review rows go to the test database
 * and pictures to a folder on disk. The tests set up a state with the fixture's helpers, execute a
 * command, undo it and often execute it again, then compare controller maps, table rows and files.
 * Others make one step fail and check that the parts already changed were put back.
 */
#include "app/database/repos_test_fixture.h"
#include "database/repos/study_set_repos.h"
#include "fake_card_controller.h"
#include "fake_hyper_link_controller.h"
#include "fake_mind_map_controller.h"
#include "pages/command/command_add_new_extract.h"
#include "pages/command/command_delete_card.h"
#include "pages/command/command_delete_extract.h"
#include "pages/command/command_manager.h"
#include "registered_fake.h"
#include "study_set_rows.h"
#include "base/app_paths.h"

#include <QDir>
#include <QFile>

namespace {

using tk::test::insertRow;
using tk::test::readFile;
using tk::test::run;
using tk::test::writeFile;

// The folder, the study set row, the card records and the drawing rows all use this one id. A
// content with another studysetId counts as foreign, which one of the refusal cases relies on.
constexpr auto kContentSet = "5b1e9f3c-2d4a-4e6b-9c8d-7f0a1b2c3d4e";
// The middle part of this name is a content id: rows stored under it go away with the content
// called "canvas". Tests that call drawOnCanvas therefore give their canvas content exactly that
// id.
constexpr auto kContentCanvas = "__card_canvas__canvas.canvas";

// Only a rectangle gets a picture path, relative to the study set's folder: "rect" becomes
// "extracts/rect.png", the file that picture("rect") points to. The cardId stays unset here;
// newContent and storeCard fill it in.
DocCardContent record(const QString& id, EPickType type) {
  DocCardContent content;
  content.id = id;
  content.studysetId = kContentSet;
  content.type = type;
  content.filePathName = "doc.pdf";
  if (type == EPickType::rectangleExtract) content.extractPicture = "extracts/" + id + ".png";
  return content;
}

// A card of the study set that is not stored yet.
std::shared_ptr<DocCardWithDetail> unstoredCard(const QString& id) {
  auto card = std::make_shared<DocCardWithDetail>();
  card->card.id = id;
  card->card.studysetId = kContentSet;
  return card;
}

std::shared_ptr<DocCardContentEx> newContent(const QString& cardId, const QString& id, EPickType type) {
  auto content = std::make_shared<DocCardContentEx>(record(id, type));
  content->content.cardId = cardId;
  return content;
}

// The commands are not handed their controllers, so the registered members below must exist before
// a command runs. The review controller is the real class, which is why review state is checked by
// counting table rows and not by looking into a fake.
class CardContentCommandsTest : public ReposTest {
 protected:
  void SetUp() override {
    // The same folder goes into the study set row and into picture(), so the tests look for files
    // where the commands put them. A failed assertion in SetUp keeps the test body from running.
    folder = run(AppPaths::studySetDirectoryAsync(kContentSet));
    ASSERT_TRUE(run(StudySetRepos().insertAsync(
        {.id = kContentSet, .name = "set", .dir = folder, .ownerAccountId = "guest_local"}, *database())));
  }

  // A loaded card of the study set holding the contents in order.
  std::shared_ptr<DocCardWithDetail> storeCard(const QString& id, std::vector<DocCardContent> contents) {
    // The card is added without contents and filled by hand, because the tests need contents with
    // their own type, links and picture. The card's content list, its contentIds, one title per
    // content and the controller's map by id must stay in step. The list and the map share one
    // object, so loaded() returns the very content the card holds.
    auto card = cards->addCard(id, {});
    card->card.studysetId = kContentSet;
    for (auto& content : contents) {
      content.cardId = id;
      auto loaded = std::make_shared<DocCardContentEx>(content);
      card->contents.push_back(loaded);
      card->card.contentIds << content.id;
      card->card.title << QString();
      cards->contents[content.id] = loaded;
    }
    return card;
  }
  std::shared_ptr<DocCardContentEx> loaded(const QString& contentId) { return cards->contents.at(contentId); }

  QString picture(const QString& contentId) const { return QDir(folder).filePath("extracts/" + contentId + ".png"); }
  void drawOnCanvas() {
    insertRow("DocumentLayers", {{"id", "layer"}, {"studySetId", kContentSet}, {"filePathName", kContentCanvas}});
    insertRow("DrawPaths", {{"id", "stroke"}, {"studySetId", kContentSet}, {"filePathName", kContentCanvas}, {"points", "[1]"}});
  }
  // An ASSERT in a helper leaves only the helper, so after a failure here the calling test would
  // still go on. The group is dereferenced only once its creation has given a value.
  void putUnderReview(const QString& cardId) {
    const auto group = run(reviews->createReviewGroupAsync("group", 0, kContentSet));
    ASSERT_TRUE(group && run(reviews->addStudyCardToReviewGroupAsync(group->id, cardId, kContentSet)));
  }
  // COUNT(*) gives one row even when nothing matches, so front() is valid and a card without
  // review data yields 0.
  qint64 reviewCardsOf(const QString& cardId) {
    return query("SELECT COUNT(*) AS n FROM ReviewCards WHERE studyCardId = ?", {cardId.toStdString()})
        .front()["n"]
        .get<qint64>();
  }
  // A card under review with a linked text, a rectangle with its picture
  // and a canvas with drawings.
  void storeCardOfEveryPart() {
    // The link is recorded on both sides: the text names "link" and the link lists "text" as a
    // container. It belongs to the card "elsewhere", so deleting "card" should empty the link's
    // container list but leave the link itself in place.
    auto text = record("text", EPickType::textExtract);
    text.includeHyperLinks = {"link"};
    links->addLink("link", "elsewhere", {"text"});
    storeCard("card", {text, record("rect", EPickType::rectangleExtract), record("canvas", EPickType::canvas)});
    writeFile(picture("rect"), "png");
    drawOnCanvas();
    putUnderReview("card");
  }
  // Makes every later statement of the kind on the table fail.
  void refuse(const QString& kind, const QString& table) {
    // The trigger fires for each affected row, so a DELETE that matches nothing would still
    // succeed and the test needs a matching row first. ABORT undoes the refused statement. The
    // trigger's name holds only the kind, so a database can take one refusal per kind.
    execute(QStringLiteral("CREATE TRIGGER refused_%1 BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(kind, table));
  }

  QString folder;
  RegisteredFake<ReviewController, ReviewController> reviews;
  RegisteredFake<PdfCardController, ReviewDroppingCardController> cards;
  RegisteredFake<HyperLinkController, FakeHyperLinkController> links;
  RegisteredFake<MindMapController, FakeMindMapController> mindMaps;
  std::shared_ptr<CommandManager> manager = std::make_shared<CommandManager>();
};

TEST_F(CardContentCommandsTest, AnExtractionStoresItsNewCardAndPictureAndRedoWritesThePictureAgain) {
  const auto card = unstoredCard("new");
  CommandAddNewExtract command(newContent("new", "rect", EPickType::rectangleExtract), card, QByteArray("cut"));
  // The second round starts from what the first undo left, so it is the redo. Since the undo
  // removed the file, the command must still hold the bytes "cut" to write them again.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(run(command.excuteAsync()));
    EXPECT_TRUE(cards->cards.contains("new"));
    EXPECT_EQ(readFile(picture("rect")), "cut");
    ASSERT_TRUE(run(command.undoAsync()));
    EXPECT_FALSE(cards->cards.contains("new"));
    EXPECT_FALSE(QFile::exists(picture("rect")));
  }
}

TEST_F(CardContentCommandsTest, APictureTheToolWroteIsKeptAndTheUndoKeepsItsBytesForTheRedo) {
  writeFile(picture("rect"), "from the tool");
  const auto card = storeCard("card", {record("first", EPickType::textInput)});
  // No bytes are passed in, so the file on disk is the only source of the picture. The undo has to
  // read it before removing it, or the redo would have nothing to write. The card was stored
  // before, so the undo takes away just the new content and leaves "first".
  CommandAddNewExtract command(newContent("card", "rect", EPickType::rectangleExtract), card);
  ASSERT_TRUE(run(command.excuteAsync()));
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_FALSE(QFile::exists(picture("rect")));
  EXPECT_EQ(card->card.contentIds, QStringList{"first"});
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_EQ(readFile(picture("rect")), "from the tool");
}

TEST_F(CardContentCommandsTest, AnExtractionWhoseLinkIsGoneLeavesNoCardBehind) {
  const auto content = newContent("new", "text", EPickType::textExtract);
  // No link called "gone" was ever added, so joining the text to it fails. The new card and its
  // content must then both be absent from the controller.
  content->content.includeHyperLinks = {"gone"};
  CommandAddNewExtract command(content, unstoredCard("new"));
  EXPECT_FALSE(run(command.excuteAsync()));
  EXPECT_TRUE(cards->cards.empty());
  EXPECT_TRUE(cards->contents.empty());
}

TEST_F(CardContentCommandsTest, DeletingAContentTheCardDoesNotListChangesNothing) {
  const auto card = storeCard("card", {record("kept", EPickType::textInput)});
  CommandDeleteExtract command(card, std::make_shared<DocCardContentEx>(record("stranger", EPickType::textInput)));
  EXPECT_FALSE(run(command.excuteAsync()));
  // Setting up a card leaves the call log empty, so an empty log here shows that the command
  // refused before it asked the controller for anything.
  EXPECT_TRUE(cards->calls.isEmpty());
}

TEST_F(CardContentCommandsTest, DeletingATextExtractionWhoseLinkIsGoneFailsAndPutsItBack) {
  auto text = record("text", EPickType::textExtract);
  text.includeHyperLinks = {"gone"};
  // The second content keeps "text" from being the last one, so the failure concerns the content
  // alone and not the removal of the whole card.
  const auto card = storeCard("card", {record("other", EPickType::textInput), text});
  CommandDeleteExtract command(card, loaded("text"));
  EXPECT_FALSE(run(command.excuteAsync()));
  EXPECT_TRUE(cards->contents.contains("text"));
  EXPECT_TRUE(card->card.contentIds.contains("text"));
}

TEST_F(CardContentCommandsTest, ARectangleExtractionTakesItsPictureAlongAndUndoWritesItBack) {
  const auto card =
      storeCard("card", {record("kept", EPickType::textInput), record("rect", EPickType::rectangleExtract)});
  writeFile(picture("rect"), "png");
  CommandDeleteExtract command(card, loaded("rect"));
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_FALSE(QFile::exists(picture("rect")));
  EXPECT_EQ(card->card.contentIds, QStringList{"kept"});
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(readFile(picture("rect")), "png");
  // The restored id must be back in its old place behind "kept", not merely somewhere in the list.
  EXPECT_EQ(card->card.contentIds, QStringList({"kept", "rect"}));
}

TEST_F(CardContentCommandsTest, TheLastContentTakesItsCardCanvasAndReviewDataAndUndoBringsThemBack) {
  // The canvas is the card's only content, so deleting it removes the card as well, together with
  // its drawings and review rows.
  const auto card = storeCard("card", {record("canvas", EPickType::canvas)});
  drawOnCanvas();
  putUnderReview("card");
  // Taken after the drawings and review data are in place, so each undo is measured against the
  // complete state. Two rounds show that a redo and its undo lose nothing either.
  const auto before = tk::test::storedRows();
  CommandDeleteExtract command(card, loaded("canvas"));
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(run(command.excuteAsync()));
    EXPECT_FALSE(cards->cards.contains("card"));
    // The two id lists are joined, so one comparison covers the strokes and their layer.
    EXPECT_EQ(tk::test::idsIn("DrawPaths") + tk::test::idsIn("DocumentLayers"), QStringList{});
    EXPECT_EQ(reviewCardsOf("card"), 0);
    ASSERT_TRUE(run(command.undoAsync()));
    // This compares pointers: the undo must store the same card object again, so that holders of
    // it do not end up with a stale copy.
    EXPECT_EQ(cards->cards.at("card"), card);
    tk::test::expectSameRows(tk::test::storedRows(), before);
  }
}

TEST_F(CardContentCommandsTest, ACardDeletionTakesEveryPartAndUndoBringsEveryPartBack) {
  storeCardOfEveryPart();
  const auto before = tk::test::storedRows();
  CommandDeleteCard command("card");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(run(command.excuteAsync()));
    EXPECT_TRUE(cards->cards.empty());
    // The link outlives the card and only loses "text" from its containers; the undo below has to
    // enter it again.
    EXPECT_TRUE(links->links["link"]->containerCardContents.isEmpty());
    EXPECT_FALSE(QFile::exists(picture("rect")));
    EXPECT_TRUE(tk::test::idsIn("DrawPaths").isEmpty());
    EXPECT_EQ(reviewCardsOf("card"), 0);
    ASSERT_TRUE(run(command.undoAsync()));
    EXPECT_TRUE(cards->cards.contains("card"));
    EXPECT_EQ(links->links["link"]->containerCardContents, QStringList{"text"});
    EXPECT_EQ(readFile(picture("rect")), "png");
    tk::test::expectSameRows(tk::test::storedRows(), before);
  }
}

TEST_F(CardContentCommandsTest, AnUndoWhoseReviewDataCannotComeBackRemovesTheOtherPartsAgain) {
  storeCardOfEveryPart();
  CommandDeleteCard command("card");
  ASSERT_TRUE(run(command.excuteAsync()));
  // The refusal is set after the deletion has succeeded, so it hits only the undo, when the review
  // rows are written back. The undo must then fail as a whole and leave card, link, picture and
  // strokes as deleted as they were before it.
  refuse("INSERT", "ReviewCards");
  EXPECT_FALSE(run(command.undoAsync()));
  EXPECT_TRUE(cards->cards.empty());
  EXPECT_TRUE(links->links["link"]->containerCardContents.isEmpty());
  EXPECT_FALSE(QFile::exists(picture("rect")));
  EXPECT_TRUE(tk::test::idsIn("DrawPaths").isEmpty());
}

TEST_F(CardContentCommandsTest, ACardWhoseCanvasRowsCannotGoIsStoredAgainWithItsReviewData) {
  const auto card = storeCard("card", {record("canvas", EPickType::canvas)});
  drawOnCanvas();
  putUnderReview("card");
  // The strokes cannot be deleted, so the command has to fail and put back what it already took.
  // Card and review row must be there afterwards, and the stroke must never have gone.
  refuse("DELETE", "DrawPaths");
  CommandDeleteCard command("card");
  EXPECT_FALSE(run(command.excuteAsync()));
  EXPECT_EQ(cards->cards.at("card"), card);
  EXPECT_EQ(reviewCardsOf("card"), 1);
  EXPECT_EQ(tk::test::idsIn("DrawPaths"), QStringList{"stroke"});
}

TEST_F(CardContentCommandsTest, APictureAnotherContentNamesOutlivesTheCard) {
  storeCard("card", {record("rect", EPickType::rectangleExtract)});
  // The second owner of the picture exists only as a table row, not in the card controller. The
  // command must therefore find it in the database to know that the file is still needed, and the
  // file stays through both execute and undo.
  insertRow("DocCardContents",
            {{"id", "copy"}, {"cardId", "other"}, {"studysetId", kContentSet}, {"extractPicture", "extracts/rect.png"}});
  writeFile(picture("rect"), "png");
  CommandDeleteCard command("card");
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_EQ(readFile(picture("rect")), "png");
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(readFile(picture("rect")), "png");
}

TEST_F(CardContentCommandsTest, RefusalsRunNothingAndLeaveTheHistoryAlone) {
  const auto card = storeCard("card", {record("text", EPickType::textExtract)});
  mindMaps->addNode("shown", "card");
  // This card has a row but is not in the controller. Deleting it together with the loaded "card"
  // must refuse the whole request, so "card" stays too.
  insertRow("DocCards",
            {{"id", "unloaded"}, {"studysetId", kContentSet}, {"title", "[]"}, {"linkBy", "[]"}, {"contentIds", "[]"}});
  auto foreign = std::make_shared<DocCardContentEx>(record("foreign", EPickType::textInput));
  foreign->content.studysetId = "another set";
  auto newContent = [] { return std::make_shared<DocCardContentEx>(record("new", EPickType::textExtract)); };
  auto nodeOf = [](const QString& cardId) {
    auto node = std::make_shared<MindNode>();
    node->record.id = "node";
    node->record.cardId = cardId;
    return node;
  };
  const auto unstored = unstoredCard("unstored");
  const auto noPicture = []() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };

  // Each entry breaks one condition, and its lambda is called only inside the loop, so the cases
  // run one after another on the same state. For example, nodeOf("x") does not match the card,
  // while nodeOf("card") matches but the mind map already shows that card in "shown".
  const std::vector<std::pair<const char*, std::function<QCoro::Task<bool>()>>> refusals = {
      {"content of an unstored card", [&] { return manager->commandDeleteTextExtractAsync(newContent(), unstored); }},
      {"stored card not loaded",
       [&] {
         return manager->commandDeleteCardAsync({"card", "unloaded"});
       }},
      {"nothing to delete", [&] { return manager->commandDeleteCardAsync({"nowhere"}); }},
      {"node of another card", [&] { return manager->commandAddExtractAsync(newContent(), card, {}, nodeOf("x")); }},
      {"card shown already", [&] { return manager->commandAddExtractAsync(newContent(), card, {}, nodeOf("card")); }},
      {"not a typed card", [&] { return manager->commandAddMindMapTextInputCardAsync(card, nodeOf("card"), {}); }},
      {"card of another set", [&] { return manager->commandAppendContinuousExtractAsync(foreign, {}, "card"); }},
      {"missing card", [&] { return manager->commandAppendContinuousExtractAsync(newContent(), {}, "nowhere"); }},
      {"no picture", [&] { return manager->commandAppendContinuousExtractAsync(newContent(), noPicture, "card"); }},
  };
  for (const auto& [name, refused] : refusals) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(run(refused()));
  }
  // An unchanged history and empty call logs, checked after all cases, show that no refused
  // request got as far as running a command.
  EXPECT_EQ(manager->undoListLength(), 0);
  EXPECT_TRUE(cards->calls.isEmpty());
  EXPECT_TRUE(mindMaps->calls.isEmpty());
  EXPECT_TRUE(messages.contains("[CardDelete] 卡片未加载，停止删除 cardId=unloaded"));
}

TEST_F(CardContentCommandsTest, TheLastContentTakesTheIncomingLinksAndNodesAlongInOneStep) {
  const auto card = storeCard("card", {record("a", EPickType::textInput), record("b", EPickType::textInput)});
  // "gone" has no link behind it, so it must add nothing to the step counted below.
  card->card.linkBy = {"incoming", "gone"};
  links->addLink("incoming", "card");
  const auto parent = mindMaps->addNode("parent");
  mindMaps->addNode("shown", "card", parent);
  ASSERT_TRUE(run(manager->commandDeleteCardContentAsync(loaded("a"), card)));
  EXPECT_EQ(manager->undoList.peek().size(), 1u);
  ASSERT_TRUE(run(manager->commandDeleteTextExtractAsync(loaded("b"), card)));
  // The first deletion was a step of one command, since "b" remained. This one empties the card,
  // so the step holds three: the deletion, the link "incoming" and the node "shown". A single undo
  // brings all three back, while "a" stays deleted because it belongs to the step before.
  EXPECT_EQ(manager->undoList.peek().size(), 3u);
  EXPECT_FALSE(links->links.contains("incoming"));
  EXPECT_FALSE(mindMaps->nodeMap.contains("shown"));
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_TRUE(links->links.contains("incoming"));
  EXPECT_TRUE(mindMaps->nodeMap.contains("shown"));
  EXPECT_EQ(cards->cards.at("card")->card.contentIds, QStringList{"b"});
}

TEST_F(CardContentCommandsTest, CardDeletionTakesEachCardOnceAndTheNodesOfCardsStoredNowhere) {
  storeCard("card", {record("a", EPickType::textInput)});
  mindMaps->addNode("dangling", "vanished");
  // "card" is named twice but deleted once. "vanished" has no card, only the node "dangling", and
  // that node is removed. That makes two commands in one step.
  ASSERT_TRUE(run(manager->commandDeleteCardAsync({"card", "vanished", "card"})));
  EXPECT_EQ(manager->undoList.peek().size(), 2u);
  EXPECT_TRUE(cards->cards.empty());
  EXPECT_TRUE(mindMaps->nodeMap.empty());
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_TRUE(cards->cards.contains("card"));
  EXPECT_TRUE(mindMaps->nodeMap.contains("dangling"));
}

TEST_F(CardContentCommandsTest, AContinuousExtractionJoinsTheCardAtItsEndUnlessTheCardWasReplaced) {
  auto stored = record("old", EPickType::textInput);
  // The new content goes behind the highest index, so 4 here leads to the 5 expected below. It
  // also takes over the card's id and colour.
  stored.sortIndex = 4;
  const auto card = storeCard("card", {stored});
  card->card.color = 0xff00ff;
  auto content = std::make_shared<DocCardContentEx>(record("rect", EPickType::rectangleExtract));
  const auto prepared = []() -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray("png"); };
  ASSERT_TRUE(run(manager->commandAppendContinuousExtractAsync(content, prepared, "card")));
  EXPECT_EQ(content->content.cardId, "card");
  EXPECT_EQ(content->content.color, 0xff00ffu);
  EXPECT_EQ(content->content.sortIndex, 5);
  EXPECT_EQ(readFile(picture("rect")), "png");

  // The card is exchanged while the picture is being prepared, so the command must check it again
  // after the wait. The copy has the same id and data but is another object, and that is enough to
  // refuse. The history keeps only the first append.
  const auto replacing = [&]() -> QCoro::Task<std::optional<QByteArray>> {
    cards->cards["card"] = std::make_shared<DocCardWithDetail>(*card);
    co_return QByteArray("png");
  };
  EXPECT_FALSE(run(manager->commandAppendContinuousExtractAsync(
      std::make_shared<DocCardContentEx>(record("late", EPickType::rectangleExtract)), replacing, "card")));
  EXPECT_EQ(manager->undoListLength(), 1);
}

TEST_F(CardContentCommandsTest, ATypedCardCreatedFromTheMindMapCanBeWithdrawn) {
  const auto card = unstoredCard("typed");
  card->contents = {newContent("typed", "input", EPickType::textInput)};
  auto node = std::make_shared<MindNode>();
  node->record.id = "node";
  node->record.cardId = "typed";
  ASSERT_TRUE(run(manager->commandAddMindMapTextInputCardAsync(card, node, {})));
  EXPECT_TRUE(cards->cards.contains("typed"));
  EXPECT_TRUE(mindMaps->nodeMap.contains("node"));
  ASSERT_TRUE(run(manager->cancelLatestMindMapTextInputCardCreationAsync("typed", "input", "node")));
  EXPECT_FALSE(cards->cards.contains("typed"));
  EXPECT_FALSE(mindMaps->nodeMap.contains("node"));
  // Withdrawing takes the step out of the history altogether: it does not move to the redo list,
  // so the typed card cannot come back through a redo.
  EXPECT_EQ(manager->undoListLength() + manager->redoListLength(), 0);
}

}  // namespace
