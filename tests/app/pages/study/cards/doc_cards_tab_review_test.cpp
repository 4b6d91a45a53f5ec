/*
 * Tests the tab's actions on cards against a real database: adding cards to a review group singly
 * or in a batch, the membership badge, and putting a card on the mind map. The cards themselves
 * come from a fake controller, while review groups, map nodes and commands use real controllers
 * found through the shared container. Those must be registered before the tab is made. The tests
 * press the tab's own buttons and then check the outcome in the notice text, the widgets and the
 * stored rows.
 */
#include "pages/study/cards/doc_cards_tab.h"

#include "../../command/fake_card_controller.h"
#include "app/database/repos_test_fixture.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/review_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/cards/doc_card_menu.h"
#include "database/repos/study_set_repos.h"
#include "models/card_list_model.h"
#include "pages/study/cards/doc_card_tile.h"
#include "pages/study/study_detail_notice.h"
#include "support/eventually.h"
#include "support/scoped_preferences.h"
#include "toolkit/di/container.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QUuid>

namespace {

using tk::test::eventually;
using tk::test::run;

class DocCardsTabReviewTest : public ReposTest {
 protected:
  void SetUp() override {
    // The study set's row is stored first, as the groups and cards of each test are filed under
    // its id.
    ASSERT_TRUE(run(StudySetRepos().insertAsync(
        {.id = setId, .name = "set", .dir = "/ignored", .ownerAccountId = "guest_local"}, *database())));
    // Registration comes before the tab below is constructed, because the tab finds its
    // controllers at that moment.
    tk::Container::instance().put<PdfCardController>(cards);
    tk::Container::instance().put<ReviewController>(reviews);
    for (const char* id : {"a", "b", "c"}) {
      DocCardContent content{.id = QString(id) + "-c", .cardId = id, .type = EPickType::textExtract,
                             .color = 0xFF2E7D32, .pickText = id};
      auto card = std::make_shared<DocCardWithDetail>();
      card->card.id = id;
      card->card.studysetId = setId;
      card->contents = {std::make_shared<DocCardContentEx>(content)};
      cards->list.append(card);
    }
    window.resize(900, 700);
    tab = new DocCardsTab(&window, cards);
    // The window has no layout, so the tab is given its place by hand: the right 300 pixels over
    // the full height.
    tab->setGeometry(600, 0, 300, 700);
    window.show();
  }
  void TearDown() override {
    tk::Container::instance().remove<ReviewController>(true);
    tk::Container::instance().remove<PdfCardController>(true);
  }
  // Sends only the release, at the widget's centre, so the tap is taken to happen on release. It
  // is handled before the call returns.
  void tap(QWidget& widget) {
    const QPointF at = QRectF(widget.rect()).center();
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
  }
  // Lists the stored members in review order over all groups together, so it tells something about
  // one group only while no other has cards.
  QStringList members() {
    QStringList ids;
    for (const auto& row : query("SELECT studyCardId FROM ReviewCards ORDER BY reviewSortIndex"))
      ids << QString::fromStdString(row.at("studyCardId").get<std::string>());
    return ids;
  }
  // Needs an open menu, since openMenu() is dereferenced. The names come in the order of the
  // menu's child buttons.
  QStringList menuItems() {
    QStringList names;
    for (const QPushButton* row : tab->openMenu()->findChildren<QPushButton*>()) names << row->objectName();
    return names;
  }
  // Earlier notices may still be children of the window, so the last one found is read. Without a
  // notice the text is empty, which lets eventually keep polling.
  QString noticeText() {
    const auto notices = window.findChildren<StudyDetailNotice*>();
    return notices.isEmpty() ? QString() : notices.back()->text();
  }

  tk::test::ScopedPreferences preferences;
  // A new id for each fixture object, so no two tests share a study set.
  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  std::shared_ptr<FakeCardController> cards = std::make_shared<FakeCardController>();
  std::shared_ptr<ReviewController> reviews = std::make_shared<ReviewController>();
  // Declared after the controllers and therefore destroyed before them, taking the tab, its child,
  // along while they still exist.
  QWidget window;
  DocCardsTab* tab = nullptr;
};

TEST_F(DocCardsTabReviewTest, TheMenuAddsTheCardToTheCurrentGroup) {
  // The new group is the study set's current one, which is why the menu entry needs no choice of
  // group. The result is dereferenced, so a failed creation cannot go on unnoticed as an empty id.
  const auto group = *run(reviews->createReviewGroupAsync("组", 0, setId));
  tab->openMenuOf(*tab->tileOf("b"));
  ASSERT_NE(tab->openMenu(), nullptr);
  tab->openMenu()->findChild<QPushButton*>("study_card_menu_review")->click();
  EXPECT_TRUE(eventually([&] { return noticeText() == QStringLiteral("已添加到复习组"); }, "the notice"));
  EXPECT_EQ(members(), QStringList({"b"}));
  EXPECT_EQ(query("SELECT groupId FROM ReviewCards").front().at("groupId").get<std::string>(), group.id.toStdString());
}

TEST_F(DocCardsTabReviewTest, ManagementSelectsCardsAndTheBatchSkipsMembers) {
  const auto group = *run(reviews->createReviewGroupAsync("组", 0, setId));
  // One of the three cards is a member beforehand, so that the batch has something to skip.
  ASSERT_TRUE(run(reviews->addStudyCardToReviewGroupAsync(group.id, "b", setId)));
  tab->findChild<QPushButton*>("study_cards_manage")->click();
  ASSERT_TRUE(tab->isManaging());
  tap(*tab->tileOf("a"));
  EXPECT_EQ(tab->selectedCardIds(), QSet<QString>({"a"})) << "a tap selects instead of opening the menu";
  EXPECT_EQ(tab->openMenu(), nullptr);
  EXPECT_EQ(tab->tileOf("a")->selection(), std::optional<bool>(true));
  QWidget& selectAll = *tab->findChild<QWidget*>("study_cards_select_all");
  // With "a" already selected, the first press completes the selection to three and does not
  // toggle it off. Only a press with everything selected clears it.
  tap(selectAll);
  EXPECT_EQ(tab->selectedCardIds().size(), 3);
  tap(selectAll);
  EXPECT_TRUE(tab->selectedCardIds().isEmpty()) << "pressed twice: all, then none";
  EXPECT_FALSE(tab->findChild<QPushButton*>("study_cards_add_to_review")->isEnabled());
  tap(selectAll);
  tab->findChild<QPushButton*>("study_cards_add_to_review")->click();
  EXPECT_TRUE(eventually([&] { return noticeText() == QStringLiteral("已加入 2 张卡片，跳过 1 张已加入卡片"); },
                         "the batch's notice"));
  // "b" keeps the first place it had before the batch, and the two new cards follow in list order.
  EXPECT_EQ(members(), QStringList({"b", "a", "c"}));
  // The selection outlives the batch, so the same press works again. Now all three are members and
  // the notice reports that nothing was left to add.
  tab->findChild<QPushButton*>("study_cards_add_to_review")->click();
  EXPECT_TRUE(eventually([&] { return noticeText() == QStringLiteral("所选卡片已全部加入复习"); }, "all skipped"));
  tab->findChild<QPushButton*>("study_cards_done")->click();
  EXPECT_FALSE(tab->isManaging());
  EXPECT_TRUE(tab->selectedCardIds().isEmpty());
  // Outside management a tile has no selection state at all, which differs from being unselected
  // (false).
  EXPECT_EQ(tab->tileOf("a")->selection(), std::nullopt);
}

TEST_F(DocCardsTabReviewTest, TheBadgeFollowsMembershipAndTheCurrentGroup) {
  // Looks the badge up anew on each call, because it is created and removed as membership changes.
  // A null result means that the tile shows none.
  const auto badgeOf = [&](const QString& id) {
    return tab->tileOf(id)->findChild<QWidget*>("study_card_review_membership_icon_" + id);
  };
  const auto first = *run(reviews->createReviewGroupAsync("组一", 0, setId));
  // The membership is loaded once up front; the later changes reach the tiles through the same
  // controller without another load.
  run(reviews->loadStudySetMembershipStatusAsync(setId));
  EXPECT_EQ(badgeOf("b"), nullptr);
  ASSERT_TRUE(run(reviews->addStudyCardToReviewGroupAsync(first.id, "b", setId)));
  ASSERT_NE(badgeOf("b"), nullptr) << "added elsewhere, shown at once";
  EXPECT_EQ(badgeOf("b")->toolTip(), QStringLiteral("已加入当前复习组"));
  EXPECT_TRUE(tab->tileOf("b")->isInCurrentReviewGroup());
  EXPECT_EQ(badgeOf("a"), nullptr);
  const QWidget& b = *tab->tileOf("b");
  // The badge's right edge may lie at most 8 pixels inside the tile's: an inset of 10 with 2
  // allowed as slack. On a tile 280 wide it has to end at 272 or before. It is polled because
  // placing may come after creation.
  EXPECT_TRUE(eventually([&] { return badgeOf("b")->geometry().right() + 1 <= b.width() - 10 + 2; }, "placed"));
  // Creating a group also makes it current, so the badge of "b" goes although its membership in
  // the first group is untouched.
  const auto second = *run(reviews->createReviewGroupAsync("组二", 1, setId));
  EXPECT_EQ(reviews->getCurrentReviewGroupIdForStudySet(setId), std::optional<QString>(second.id));
  EXPECT_EQ(badgeOf("b"), nullptr) << "not a member of the new current group";
  ASSERT_TRUE(run(reviews->addStudyCardToReviewGroupAsync(second.id, "c", setId)));
  EXPECT_NE(badgeOf("c"), nullptr);
  // Only the current group is switched here, with no membership changed, so both badges have to
  // follow from that alone.
  run(reviews->setCurrentReviewGroupForStudySetAsync(first.id, setId));
  EXPECT_NE(badgeOf("b"), nullptr) << "back to the first group";
  EXPECT_EQ(badgeOf("c"), nullptr);
}

// The tab with a mind map whose view starts hidden.
class DocCardsTabMindMapTest : public DocCardsTabReviewTest {
 protected:
  // The base fixture stores the study set and makes a tab before the map's controllers exist. That
  // tab is replaced at the end, once they are registered and initialised.
  void SetUp() override {
    DocCardsTabReviewTest::SetUp();
    // Replaces the diagnostics hook with one that does nothing.
    maps->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    tk::Container::instance().put<MindMapController>(maps);
    tk::Container::instance().put<CommandManager>(commands);
    tk::Container::instance().put<StudyDetailVisualController>(visuals);
    run(visuals->_inialVisualInfoAsync());
    // The call toggles, so it is made only when the map is visible; on a hidden map it would do
    // the opposite of what the test needs.
    if (visuals->isVisible(ViewType::mindMap)) visuals->toggleView(ViewType::mindMap);
    run(maps->initAsync());
    // The tab looks its controllers up when it is made.
    delete tab;
    tab = new DocCardsTab(&window, cards);
    tab->setGeometry(600, 0, 300, 700);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    tab->show();
  }
  // The tab goes first, while the controllers it uses are still registered. They are then removed
  // in the reverse order of registration, and the base class takes out its own last.
  void TearDown() override {
    delete tab;
    tk::Container::instance().remove<StudyDetailVisualController>(true);
    tk::Container::instance().remove<CommandManager>(true);
    tk::Container::instance().remove<MindMapController>(true);
    DocCardsTabReviewTest::TearDown();
  }

  // Takes its id from the base fixture, which is complete by now. It has to stand above the
  // controllers below, which are constructed from it.
  StudySet studySet{.id = setId, .name = "set", .dir = "/ignored", .ownerAccountId = "guest_local"};
  std::shared_ptr<MindMapControllerImpl> maps = std::make_shared<MindMapControllerImpl>(studySet);
  std::shared_ptr<CommandManager> commands = std::make_shared<CommandManager>();
  std::shared_ptr<StudyDetailVisualController> visuals = std::make_shared<StudyDetailVisualController>(studySet);
};

TEST_F(DocCardsTabMindMapTest, TheMenuPutsTheCardOnTheMapOnceShowsTheMapAndSelectsTheNode) {
  tab->openMenuOf(*tab->tileOf("b"));
  ASSERT_NE(tab->openMenu(), nullptr);
  EXPECT_EQ(menuItems(), QStringList({"study_card_menu_locate", "study_card_menu_review", "study_card_menu_delete",
                                      "study_card_menu_mind_map"}));
  tab->openMenu()->findChild<QPushButton*>("study_card_menu_mind_map")->click();
  ASSERT_TRUE(eventually([&] { return maps->containsCardNode("b"); }, "the card's node"));
  EXPECT_TRUE(visuals->isVisible(ViewType::mindMap)) << "the hidden map is shown";
  // The node is added before it is selected, so the selection is polled on its own and tested for
  // null before its card is read.
  EXPECT_TRUE(eventually([&] { return maps->selectedNode && maps->selectedNode->cardId() == "b"; },
                         "the new node selected"));
  EXPECT_TRUE(eventually([&] { return !query("SELECT id FROM MindMapNodes WHERE cardId = 'b'").empty(); },
                         "the stored node"));
  // Opened again because the first menu was put together before the card had its node.
  tab->openMenuOf(*tab->tileOf("b"));
  EXPECT_FALSE(menuItems().contains("study_card_menu_mind_map")) << "a card on the map is not offered again";
  // Putting the card on the map is one command, so a single undo takes the node away again.
  ASSERT_TRUE(run(commands->commandUndoAsync()));
  EXPECT_FALSE(maps->containsCardNode("b"));
}

}  // namespace
