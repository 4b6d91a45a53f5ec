/*
 * Exercises the review cards tab against a real ReviewController and test database, while the
 * document and card controllers are fakes. The fixture inserts one study set and registers the
 * controllers in the shared container before a tab is built. Tests usually create groups and
 * members first, then call shownTab(), which waits for the first load; data added later needs a
 * reload to appear. Mouse events are sent straight to the widgets, and results are compared both
 * on screen and in storage.
 */
#include "pages/study/cards/review_cards_tab.h"

#include "../../command/fake_card_controller.h"
#include "app/database/repos_test_fixture.h"
#include "controllers/card_view_tab_controller.h"
#include "controllers/review_controller.h"
#include "database/repos/study_set_repos.h"
#include "models/card_list_model.h"
#include "pages/study/cards/doc_card_menu.h"
#include "pages/study/cards/doc_card_tile.h"
#include "pages/study/cards/linked_card_content_scroll_view.h"
#include "pages/study/cards/review_card_item.h"
#include "pages/study/cards/review_group_selector.h"
#include "pages/study/study_detail_notice.h"
#include "support/eventually.h"
#include "support/fake_document_controller.h"
#include "support/gate.h"
#include "support/scoped_preferences.h"
#include "toolkit/di/container.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUuid>

#include <stdexcept>

namespace {

using tk::test::eventually;
using tk::test::run;

// The groups are taken by value so that the coroutine frame keeps its own copy while it is
// suspended. The gate is held by pointer and must outlive the task.
QCoro::Task<std::vector<ReviewCardGroup>> groupsAfter(const tk::test::Gate* gate, std::vector<ReviewCardGroup> groups) {
  co_await gate->passed();
  co_return groups;
}

// The co_return after the throw is what makes this a coroutine. The exception is therefore kept in
// the task and surfaces where the caller awaits it, as a failed read would, instead of escaping
// from the call itself.
QCoro::Task<std::vector<ReviewCardGroup>> groupsFailing() {
  throw std::runtime_error("disk I/O error");
  co_return {};
}

QCoro::Task<std::vector<ReviewCard>> cardsFailing() {
  throw std::runtime_error("disk I/O error");
  co_return {};
}

// Builds a card with a single text content. The content id is derived from the card id, so "s1"
// gives "s1-content", and the same id goes into contentIds and contents so that the two agree.
std::shared_ptr<DocCardWithDetail> studyCard(const QString& id) {
  DocCardContent content{.id = id + "-content", .cardId = id, .type = EPickType::textExtract, .color = 0xFF2E7D32,
                         .pickText = "文字 " + id};
  auto card = std::make_shared<DocCardWithDetail>();
  card->card.id = id;
  card->card.contentIds = {content.id};
  card->contents = {std::make_shared<DocCardContentEx>(content)};
  return card;
}

// Delivers the event synchronously, so its effects can be checked on return unless the widget
// defers them. held is the button state after the event: LeftButton for a press or a move,
// NoButton for a release.
void sendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

// Shared setup for the tab tests. The window is declared after the controllers, so it is destroyed
// before them and takes its child tab along while the fixture's shared pointers still hold the
// controllers.
class ReviewCardsTabTest : public ReposTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run(StudySetRepos().insertAsync(
        {.id = setId, .name = "set", .dir = "/ignored", .ownerAccountId = "guest_local"}, *database())));
    // The fake document controller has to report the same set as the inserted row, because the
    // groups below are created under setId.
    documents->studySet.id = setId;
    auto& container = tk::Container::instance();
    container.put<CardViewTabController>(tabs);
    container.put<PdfCardController>(cards);
    container.put<DocumentController>(documents);
    container.put<ReviewController>(reviews);
    window.resize(1000, 800);
  }
  void TearDown() override {
    auto& container = tk::Container::instance();
    // The container outlives a single test, so what SetUp registered is taken out again, in
    // reverse order, before the next test registers its own controllers.
    container.remove<ReviewController>(true);
    container.remove<DocumentController>(true);
    container.remove<PdfCardController>(true);
    container.remove<CardViewTabController>(true);
  }

  // Creates the tab as a child of the window, which owns it, and returns once neither groups nor
  // cards are loading. It uses EXPECT because gtest's ASSERT macros need a function that returns
  // void.
  ReviewCardsTab& shownTab() {
    tab = new ReviewCardsTab(&window);
    tab->setGeometry(600, 0, 400, 800);
    window.show();
    EXPECT_TRUE(eventually([&] { return !tab->isLoadingGroups() && !tab->isLoadingCards(); }, "the first load"));
    return *tab;
  }
  ReviewCardGroup group(const QString& name) { return *run(reviews->createReviewGroupAsync(name, 0, setId)); }
  // With inStore false just the membership is written. That yields a member whose study card
  // cannot be found, or serves a test that has already put its own card in the store. A failed
  // ASSERT leaves this helper, not the calling test.
  void add(const ReviewCardGroup& to, const QString& studyCardId, bool inStore = true) {
    if (inStore) cards->list.append(studyCard(studyCardId));
    ASSERT_TRUE(run(reviews->addStudyCardToReviewGroupAsync(to.id, studyCardId, setId)));
  }
  // Reads the order back through the controller, not from the tab, and gives study card ids so
  // that it compares directly with shownOrder().
  QStringList storedOrder(const ReviewCardGroup& of) {
    QStringList ids;
    for (const ReviewCard& card : run(reviews->getReviewCardsByGroupAsync(of.id))) ids << card.studyCardId;
    return ids;
  }
  // The tab keys its items by review card id, which differs from the study card id, so each
  // displayed id is translated through its item.
  QStringList shownOrder() {
    QStringList ids;
    for (const QString& id : tab->displayedCardIds()) ids << tab->itemOf(id)->card().studyCardId;
    return ids;
  }
  // Returns the text of the last notice found under the window, or an empty string when there is
  // none, so it can be polled before a notice appears.
  QString noticeText() {
    const auto notices = window.findChildren<StudyDetailNotice*>();
    return notices.isEmpty() ? QString() : notices.back()->text();
  }
  // Holds the item past the hold time and lets it go over the target, at
  // that fraction of its height.
  void drag(const QString& studyCardId, const QString& over, double fraction) {
    ReviewCardItem& item = itemFor(studyCardId);
    const QPoint start = item.rect().center();
    sendMouse(item, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The move may be sent only after the hold has turned the item into a placeholder; before that
    // the gesture does not count as a drag.
    ASSERT_TRUE(eventually([&] { return item.isPlaceholder(); }, "the drag to start"));
    const ReviewCardItem& target = itemFor(over);
    // The pressed item receives the whole gesture, so the target point is converted through global
    // coordinates into that item's own. A fraction of 0.25 lands in the target's upper half and
    // 0.75 in its lower half.
    const QPoint at =
        item.mapFromGlobal(target.mapToGlobal(QPoint(target.width() / 2, int(target.height() * fraction))));
    sendMouse(item, QEvent::MouseMove, at, Qt::LeftButton);
    sendMouse(item, QEvent::MouseButtonRelease, at, Qt::NoButton);
  }
  // Throws when no displayed item has this study card, since a reference cannot be null. gtest
  // reports the exception as a failure of the test.
  ReviewCardItem& itemFor(const QString& studyCardId) {
    for (const QString& id : tab->displayedCardIds())
      if (tab->itemOf(id)->card().studyCardId == studyCardId) return *tab->itemOf(id);
    throw std::logic_error("no item");
  }

  tk::test::ScopedPreferences preferences;
  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  std::shared_ptr<CardViewTabController> tabs = std::make_shared<CardViewTabController>();
  std::shared_ptr<FakeCardController> cards = std::make_shared<FakeCardController>();
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
  std::shared_ptr<ReviewController> reviews = std::make_shared<ReviewController>();
  QWidget window;
  // Owned by the window and null until shownTab() runs, so shownOrder(), itemFor() and drag() need
  // that call first.
  ReviewCardsTab* tab = nullptr;
};

TEST_F(ReviewCardsTabTest, ASetWithoutGroupsShowsTheEmptyStateAndAGroupShowsItsCardsAndMissingOnes) {
  ReviewCardsTab& shown = shownTab();
  EXPECT_EQ(shown.subtitleText(), QStringLiteral("当前学习集暂无复习组"));
  EXPECT_FALSE(shown.findChild<QWidget*>("review_group_selector")->isVisibleTo(&shown));
  EXPECT_FALSE(shown.findChild<QWidget*>("review_group_delete")->isEnabled());
  EXPECT_TRUE(shown.findChild<QWidget*>("review_no_groups")->isVisible());

  const ReviewCardGroup first = group("第一组");
  const ReviewCardGroup second = group("第二组");
  add(first, "s1");
  add(first, "gone", false);
  // Stored before the reload so that the fallback has something to find: the preferred id passed
  // next matches no group.
  run(reviews->setCurrentReviewGroupForStudySetAsync(first.id, setId));
  run(shown.reloadGroupsAndCardsAsync(QStringLiteral("not-a-group")));
  EXPECT_EQ(shown.selectedGroupId(), first.id) << "a preferred id that is no group falls to the stored one";
  // Both members count, s1 and gone, although gone has no card in the store.
  EXPECT_EQ(shown.subtitleText(), QStringLiteral("2 个复习组 · 2 张卡片"));
  EXPECT_EQ(shownOrder(), QStringList({"s1", "gone"}));
  EXPECT_FALSE(itemFor("s1").isMissing());
  EXPECT_TRUE(itemFor("gone").isMissing());

  // Selecting a group also stores it as the current one of the set, and an empty group is named in
  // the placeholder text.
  run(shown.handleSelectGroupAsync(second.id));
  EXPECT_EQ(reviews->getCurrentReviewGroupIdForStudySet(setId), second.id);
  EXPECT_TRUE(shown.cards().empty());
  EXPECT_EQ(shown.findChild<QLabel*>("review_no_cards_title")->text(), QStringLiteral("“第二组”中还没有卡片"));
}

TEST_F(ReviewCardsTabTest, OnlyTheNewestReloadAppliesItsGroupsAndStoresTheCurrentGroup) {
  const ReviewCardGroup older = group("旧的");
  ReviewCardsTab& shown = shownTab();
  tk::test::Gate lateRead;
  const std::vector<ReviewCardGroup> staleGroups = {older};
  // The reader is replaced below while this read is still suspended. That works because
  // groupsAfter keeps its own copy of the list and does not refer back to the lambda.
  shown._groupReader = [&lateRead, staleGroups](QString) { return groupsAfter(&lateRead, staleGroups); };
  // Starts the older reload and leaves it waiting at the gate. The reader is swapped only after
  // this call, so the older reload holds the gated one.
  auto stale = shown.reloadGroupsAndCardsAsync(older.id);
  shown._groupReader = [this](QString id) { return reviews->getReviewGroupsByStudySetAsync(id); };
  const ReviewCardGroup newer = group("新的");
  run(shown.reloadGroupsAndCardsAsync(newer.id));
  // Lets the older read finish after the newer reload is complete. If its result were applied, the
  // list would shrink from two groups to one and the selection would return to the older group.
  lateRead.open();
  run(std::move(stale));
  EXPECT_EQ(shown.groups().size(), 2u) << "the late older read hides no group";
  EXPECT_EQ(shown.selectedGroupId(), newer.id);
  EXPECT_EQ(reviews->getCurrentReviewGroupIdForStudySet(setId), newer.id) << "nor stores its own choice";
  EXPECT_FALSE(shown.isLoadingGroups());
}

TEST_F(ReviewCardsTabTest, AFailedReadClearsTheSpinnerKeepsTheListsAndSaysSo) {
  const ReviewCardGroup kept = group("组");
  add(kept, "s1");
  ReviewCardsTab& shown = shownTab();
  shown._groupReader = [](QString) { return groupsFailing(); };
  run(shown.reloadGroupsAndCardsAsync());
  EXPECT_FALSE(shown.isLoadingGroups());
  EXPECT_EQ(shown.groups().size(), 1u);
  EXPECT_EQ(shown.cards().size(), 1u);
  EXPECT_EQ(noticeText(), QStringLiteral("提示：读取复习数据失败"));
  // The group read works again, so this second reload gets as far as the cards and fails there.
  shown._groupReader = [this](QString id) { return reviews->getReviewGroupsByStudySetAsync(id); };
  shown._cardReader = [](QString) { return cardsFailing(); };
  run(shown.reloadGroupsAndCardsAsync());
  EXPECT_FALSE(shown.isLoadingCards());
  EXPECT_EQ(shown.cards().size(), 1u);
  // The item widget must stay on screen too, not just the entry in the list.
  EXPECT_TRUE(shown.itemOf(shown.cards().front().id)->isVisible());
}

TEST_F(ReviewCardsTabTest, ADragStoresTheNewOrderAndAQuickTapOpensTheMenu) {
  const ReviewCardGroup ordered = group("组");
  for (const char* id : {"a", "b", "c"}) add(ordered, id);
  ReviewCardsTab& shown = shownTab();
  // Dropping on the lower half of c puts a behind it, so a, b, c becomes b, c, a.
  drag("a", "c", 0.75);
  EXPECT_EQ(shownOrder(), QStringList({"b", "c", "a"}));
  // The new order is shown before it is stored, so the save has to end before storage is read.
  EXPECT_TRUE(eventually([&] { return !shown.isSavingCardOrder(); }, "the save"));
  EXPECT_EQ(storedOrder(ordered), QStringList({"b", "c", "a"}));

  drag("b", "b", 0.75);
  EXPECT_EQ(shownOrder(), QStringList({"b", "c", "a"})) << "released where it started";
  // Gives a queued save the chance to start, so that the check below would notice one.
  QApplication::processEvents();
  EXPECT_FALSE(shown.isSavingCardOrder());

  ReviewCardItem& tapped = itemFor("c");
  // Press and release follow each other without waiting for the hold, so this is a tap and not a
  // drag.
  sendMouse(tapped, QEvent::MouseButtonPress, tapped.rect().center(), Qt::LeftButton);
  sendMouse(tapped, QEvent::MouseButtonRelease, tapped.rect().center(), Qt::NoButton);
  ASSERT_NE(shown.openMenu(), nullptr);
  QStringList rows;
  for (const QPushButton* row : shown.openMenu()->findChildren<QPushButton*>()) rows << row->objectName();
  EXPECT_EQ(rows, QStringList({"review_card_menu_locate", "review_card_menu_delete"}));
  shown.openMenu()->findChild<QPushButton*>("review_card_menu_delete")->click();
  EXPECT_TRUE(eventually([&] { return shownOrder() == QStringList({"b", "a"}); }, "the card to leave"));
  EXPECT_EQ(storedOrder(ordered), QStringList({"b", "a"}));
}

TEST_F(ReviewCardsTabTest, ARefusedSaveRestoresTheOrderSaysSoAndReloads) {
  const ReviewCardGroup ordered = group("组");
  add(ordered, "a");
  add(ordered, "gone", false);
  ReviewCardsTab& shown = shownTab();
  // Added behind the tab's back: the stored members no longer match.
  add(ordered, "late");
  // The tab still shows a and gone, while storage also holds late. Dropping gone on the upper half
  // of a asks to save two ids for a group of three, which is refused.
  drag("gone", "a", 0.25);
  EXPECT_TRUE(eventually([&] { return noticeText() == QStringLiteral("提示：保存复习卡片顺序失败"); }, "the notice"));
  // The size shows that late has arrived, and the flag that the reload is over; the order is
  // compared after both.
  EXPECT_TRUE(eventually([&] { return shown.cards().size() == 3u && !shown.isLoadingGroups(); }, "the reload"));
  EXPECT_EQ(shownOrder(), QStringList({"a", "gone", "late"}));
  EXPECT_EQ(storedOrder(ordered), QStringList({"a", "gone", "late"}));
}

TEST_F(ReviewCardsTabTest, ATallCardIsCappedAsAWholeTileAndWearsNoBadge) {
  const ReviewCardGroup current = group("组");
  auto tall = studyCard("tall");
  QStringList lines;
  for (int line = 1; line <= 90; ++line) lines << QStringLiteral("第 %1 行").arg(line);
  tall->contents.front()->content.pickText = lines.join(u'\n');
  cards->list.append(tall);
  // The card is already in the store with its long text, so only the membership is added;
  // otherwise a second, short card with the same id would be appended.
  add(current, "tall", false);
  // With the membership status loaded, the controller knows this card is in a group, so the
  // absence of the badge below is not due to lacking data.
  run(reviews->loadStudySetMembershipStatusAsync(setId));
  shownTab();
  ReviewCardItem& item = itemFor("tall");
  ASSERT_NE(item.tile(), nullptr);
  // The height is compared on the whole item, so anything around the scrolling text counts towards
  // the cap as well.
  EXPECT_TRUE(eventually([&] { return item.height() == DocCardTile::maxContentHeight; }, "the tile capped"));
  EXPECT_GT(item.tile()->contentArea().verticalScrollBar()->maximum(), 1000) << "the rest scrolls inside";
  EXPECT_FALSE(item.tile()->isInCurrentReviewGroup()) << "the badge belongs to the study list";
  EXPECT_EQ(item.findChild<QWidget*>("study_card_review_membership_icon_tall"), nullptr);
}

TEST_F(ReviewCardsTabTest, TheGroupSelectorShowsTheChosenGroupAndItsMenuChoosesAnother) {
  std::vector<ReviewCardGroup> made;
  for (int index = 0; index < 10; ++index) made.push_back(group(QStringLiteral("第%1组").arg(index + 1)));
  add(made[0], "s1");
  add(made[0], "s2");
  run(reviews->setCurrentReviewGroupForStudySetAsync(made[0].id, setId));
  ReviewCardsTab& shown = shownTab();
  auto* selector = shown.findChild<ReviewGroupSelector*>("review_group_selector");
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->shownName(), QStringLiteral("第1组"));
  EXPECT_EQ(selector->shownCount(), QStringLiteral("2 张"));
  // Sets the selector directly, without the tab, to reach the state with groups but no choice. The
  // tab's own selection is put back afterwards because the rest of the test relies on it.
  selector->setGroups(shown.groups(), std::nullopt);
  EXPECT_EQ(selector->shownName(), QStringLiteral("选择复习组")) << "the hint without a chosen group";
  EXPECT_EQ(selector->shownCount(), QString());
  selector->setGroups(shown.groups(), shown.selectedGroupId());

  selector->setEnabled(false);
  selector->openMenu();
  EXPECT_EQ(selector->menu(), nullptr) << "disabled while cards load";
  selector->setEnabled(true);
  selector->openMenu();
  ASSERT_NE(selector->menu(), nullptr);
  EXPECT_EQ(selector->menu()->height(), ReviewGroupSelector::menuMaxHeight) << "ten groups scroll in 320 pixels";
  tk::test::saveShotsAtEachRatio(*selector->menu(), "review_group_selector_menu_light");
  QWidget* entry = selector->menu()->findChild<QWidget*>("review_group_menu_item_" + made[3].id);
  ASSERT_NE(entry, nullptr);
  // An entry chooses on release, so no press is sent first. Index 3 is the fourth group made,
  // named 第4组.
  sendMouse(*entry, QEvent::MouseButtonRelease, entry->rect().center(), Qt::NoButton);
  // The selection may change before its cards have arrived, so both conditions are awaited.
  EXPECT_TRUE(eventually([&] { return shown.selectedGroupId() == made[3].id && !shown.isLoadingCards(); },
                         "the chosen group loaded"));
  EXPECT_EQ(reviews->getCurrentReviewGroupIdForStudySet(setId), made[3].id);
  EXPECT_EQ(selector->shownName(), QStringLiteral("第4组"));
  EXPECT_TRUE(eventually([&] { return selector->menu() == nullptr; }, "the menu closed"));
}

}  // namespace
