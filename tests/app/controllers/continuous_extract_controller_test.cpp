/*
 * Checks when a continuous extraction may start, what voids its current interaction, and what ends
 * it. The fixture wires a real card store and command manager to a fake document controller, then
 * drives the controller through revision signals and card deletions. Most outcomes are read from
 * two counters: the interaction counter, whose value serves as a token, and the session counter.
 * Construction order matters, because the collaborators must be registered and the store
 * initialised before onInit runs.
 */
#include "controllers/continuous_extract_controller.h"

#include "../pages/command/registered_fake.h"
#include "app/database/repos_test_fixture.h"
#include "controllers/pdf_card_controller_impl.h"
#include "pages/command/command_manager.h"
#include "support/fake_document_controller.h"

#include <QUuid>

namespace {

using tk::test::run;

class ContinuousExtractControllerTest : public ReposTest {
 protected:
  ContinuousExtractControllerTest() {
    tk::Container::instance().put<PdfCardController>(store);
    tk::Container::instance().put(commands);
    documents->displayed = {StudyDocument{.filePathName = "a.pdf"}};
    run(store->initAsync());
    continuous.onInit();
  }
  ~ContinuousExtractControllerTest() override {
    // Closed first, while the command manager and card store are still registered, so onClose
    // never runs against a container they have already left.
    continuous.onClose();
    tk::Container::instance().remove<CommandManager>(true);
    tk::Container::instance().remove<PdfCardController>(true);
  }

  // Returns the very pointer handed to the store, which matters because start compares identity
  // and not just the card id.
  std::shared_ptr<DocCardWithDetail> addCard(const QString& id) {
    auto card = std::make_shared<DocCardWithDetail>();
    card->card.id = id;
    card->card.studysetId = setId;
    DocCardContent content{.id = id + "-content", .cardId = id, .studysetId = setId, .pickText = "x"};
    card->card.contentIds = {content.id};
    card->card.title = {""};
    card->contents = {std::make_shared<DocCardContentEx>(content)};
    EXPECT_TRUE(run(store->addNewDocCardAsync(card)));
    return card;
  }
  std::pair<qint64, qint64> counters() const {
    return {continuous.interactionCounter.value(), continuous.sessionCounter.value()};
  }

  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  RegisteredFake<DocumentController, FakeDocumentController> documents;
  std::shared_ptr<PdfCardControllerImpl> store =
      std::make_shared<PdfCardControllerImpl>(StudySet{.id = setId, .name = "s", .dir = "s"});
  std::shared_ptr<CommandManager> commands = std::make_shared<CommandManager>();
  ContinuousExtractController continuous;
};

TEST_F(ContinuousExtractControllerTest, OnlyTheStoresOwnCardStartsAndNeverWhileThePageIsLeft) {
  const auto card = addCard("target");
  // The copy has the same id and contents as the stored card but another address, so start refuses
  // it and both counters stay at 0.
  continuous.start(std::make_shared<DocCardWithDetail>(*card));
  EXPECT_FALSE(continuous.isActive()) << "a copy of the stored card";
  EXPECT_EQ(counters(), (std::pair<qint64, qint64>(0, 0)));

  continuous.beginPageExit();
  continuous.start(card);
  EXPECT_FALSE(continuous.isActive());
  continuous.cancelPageExit();
  // Read after the page-exit calls, so the expected rise of one holds whatever those calls did to
  // the counters.
  const auto before = counters();
  continuous.start(card);
  ASSERT_TRUE(continuous.isActive());
  EXPECT_EQ(continuous.target(), card);
  EXPECT_EQ(counters(), std::pair(before.first + 1, before.second + 1));
  const qint64 token = continuous.interactionCounter.value();
  EXPECT_TRUE(continuous.isInteractionCurrent(token));
  continuous.invalidateInteraction();
  EXPECT_FALSE(continuous.isInteractionCurrent(token));
}

TEST_F(ContinuousExtractControllerTest, UndoAndOtherDocumentsVoidTheInteractionButKeepTheTarget) {
  const auto card = addCard("target");
  continuous.start(card);
  const auto started = counters();

  commands->undoRedoRevision.set(commands->undoRedoRevision.value() + 1);
  EXPECT_EQ(counters(), std::pair(started.first + 1, started.second));
  documents->displayed = {StudyDocument{.filePathName = "b.pdf"}};
  // Raising the revision announces the new list. Going from a.pdf to b.pdf moves both counters,
  // while the undo above moved only the interaction counter.
  documents->stateRevision.set(documents->stateRevision.value() + 1);
  EXPECT_EQ(counters(), std::pair(started.first + 2, started.second + 1));
  documents->stateRevision.set(documents->stateRevision.value() + 1);
  EXPECT_EQ(counters(), std::pair(started.first + 2, started.second + 1)) << "the same documents again";
  EXPECT_TRUE(continuous.isActive());
}

TEST_F(ContinuousExtractControllerTest, DeletingTheTargetCardEndsItAndAClosedControllerHasNoCurrentToken) {
  const auto card = addCard("target");
  addCard("other");
  continuous.start(card);
  ASSERT_TRUE(run(store->deleteCardAsync("other")));
  EXPECT_TRUE(continuous.isActive());
  ASSERT_TRUE(run(store->deleteCardAsync("target")));
  EXPECT_FALSE(continuous.isActive());

  // The token equals the counter's present value, so only the closed state can make it stale. The
  // fixture's destructor calls onClose again, so closing twice must work.
  const qint64 token = continuous.interactionCounter.value();
  continuous.onClose();
  EXPECT_FALSE(continuous.isInteractionCurrent(token));
}

}  // namespace
