/*
 * Tests for the review tab, its statistics panel and its group cards. The fixture registers real
 * study and review controllers over a test database, replaces the opener of the review session
 * with a recorder, and hosts the view in a window with a root navigator for dialogs. A test
 * usually adds groups, shows the view, reloads the group list and then clicks widgets or sets
 * controller values, checking what the view shows. Controller calls are run to their end with
 * run(), while flows that stop at a dialog are detached so the test can answer the dialog. The
 * statistics panel and the card also have tests of their own that need no fixture.
 */
#include "pages/home/review_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include "app/database/repos_test_fixture.h"
#include "controllers/review_controller.h"
#include "controllers/study_controller.h"
#include "pages/home/home_dialog.h"
#include "pages/home/home_icon.h"
#include "pages/home/home_search_field.h"
#include "pages/home/review_stats_overview.h"
#include "pages/home/sidebar_controller.h"
#include "pages/review/review_group_card.h"
#include "base/app_navigator.h"
#include "support/scoped_preferences.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/ui/overlay_host.h"

namespace {

using tk::test::run;

// The review tab in a window with a root navigator for its dialogs, over
// one study set with groups.
class ReviewViewTest : public ReposTest {
 protected:
  void SetUp() override {
    library = tk::Container::instance().put(std::make_shared<StudyController>(), true);
    run(library->waitForInitialLoadAsync());
    ASSERT_TRUE(run(library->addStudySetAsync(studySet))) << messages.lines.join("\n").toStdString();
    reviews = tk::Container::instance().put(std::make_shared<ReviewController>(), true);
    // Stands in for opening the session page: it records the route and the group and returns an
    // empty result at once. The any_cast throws unless the argument holds exactly a
    // ReviewCardGroup, so this also pins the type the controller passes.
    reviews->_reviewSessionRouteOpener = [this](QString route, std::any argument) -> QCoro::Task<std::any> {
      openedRoutes << route;
      openedGroup = std::any_cast<ReviewCardGroup>(argument);
      co_return std::any();
    };
    new tk::OverlayHost(window);
    navigator = new tk::Navigator({{"/", [](const tk::RouteSettings&) { return new QWidget; }, nullptr}},
                                  navigatorContainer, &window);
    navigator->pushNamed("/");
    AppNavigator::setRootNavigator(navigator);
    // A single pixel in the corner leaves the rest of the window to the view.
    navigator->setGeometry(0, 0, 1, 1);
  }
  void TearDown() override {
    // The reloads a change started end on this test's database.
    (void)QTest::qWaitFor([&] { return !reviews->isStatsLoading.value(); }, 2000);
    // Runs the event loop a little longer, so that work queued when the loading flag fell can
    // finish before the controllers go.
    QTest::qWait(50);
    // The view goes before the controllers it works with are removed. In a test that never called
    // showView the pointer is null and the delete does nothing.
    delete view;
    AppNavigator::setRootNavigator(nullptr);
    tk::Container::instance().remove<SidebarController>(true);
    tk::Container::instance().remove<ReviewController>(true);
    tk::Container::instance().remove<StudyController>(true);
  }

  // Card ids are built from the name and an index, so addGroup("化学", 1) adds the card "化学-0";
  // distinct group names keep the ids distinct. The tests call loadReviewGroupItemsAsync
  // afterwards to bring the new group into the list.
  ReviewCardGroup addGroup(const QString& name, int dueCards) {
    auto group = *run(reviews->createReviewGroupAsync(name, 0, studySet.id));
    for (int i = 0; i < dueCards; ++i) {
      EXPECT_TRUE(run(reviews->addStudyCardToReviewGroupAsync(group.id, QStringLiteral("%1-%2").arg(name).arg(i),
                                                              studySet.id)));
    }
    return group;
  }
  // Call it once per test, as it gives the window its layout. It returns once the first statistics
  // summary is there. A failed ASSERT here leaves this helper, not the calling test.
  void showView(int width = 900) {
    view = new ReviewView;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view);
    window.resize(width, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reviews->statsSummary.value().has_value(); }));
  }
  // Spins the event loop until the top dialog has this title and is visible, which also lets a
  // detached coroutine get as far as its dialog. On a timeout it records a failure and returns
  // whatever was on top last, possibly null, so callers that go on need their own null check.
  HomeDialog* awaitDialog(const QString& title) {
    HomeDialog* dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      dialog = HomeDialog::top();
      return dialog && dialog->title() == title && dialog->isVisible();
    })) << title.toStdString();
    return dialog;
  }
  // Finds the button by its exact label; a label that matches none fails the test instead of
  // passing silently.
  static void clickAction(HomeDialog& dialog, const QString& label) {
    for (auto* button : dialog.actions()) {
      if (button->text() == label) return QTest::mouseClick(button, Qt::LeftButton);
    }
    ADD_FAILURE() << "no action " << label.toStdString();
  }

  StudySet studySet{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .name = "高中化学", .dir = "/x",
                    .ownerAccountId = StudySet::guestOwnerId};
  tk::test::ScopedPreferences preferences;
  std::shared_ptr<StudyController> library;
  std::shared_ptr<ReviewController> reviews;
  tk::Container navigatorContainer;
  // Declared after navigatorContainer and so destroyed before it: the container handed to the
  // navigator outlives the window.
  QWidget window;
  tk::Navigator* navigator = nullptr;
  ReviewView* view = nullptr;
  QStringList openedRoutes;
  // Empty until the replaced opener runs, so tests can wait on it to see that a session was
  // started.
  std::optional<ReviewCardGroup> openedGroup;
};

TEST_F(ReviewViewTest, TheTabShowsTheStatisticsAndOneCardPerGroupOrTheEmptyTexts) {
  showView();
  EXPECT_EQ(view->emptyText(), "暂无复习组");
  EXPECT_TRUE(view->groupCards().empty());
  addGroup("高中化学公式", 2);
  addGroup("英语单词", 0);
  run(reviews->loadReviewGroupItemsAsync());
  ASSERT_EQ(view->groupCards().size(), 2u);
  EXPECT_EQ(view->emptyText(), "");
  QTest::keyClicks(view->searchField(), "   ");
  // The controller keeps the query as typed; the spaces are ignored in the matching, not removed
  // from the field.
  EXPECT_EQ(reviews->searchQuery.value(), "   ");
  EXPECT_EQ(view->groupCards().size(), 2u) << "spaces match every group";
  reviews->setSearchQuery("物理");
  EXPECT_EQ(view->emptyText(), "未找到匹配的复习组");
  reviews->setSearchQuery("公式");
  ASSERT_EQ(view->groupCards().size(), 1u);
  EXPECT_EQ(view->groupCards()[0]->item().dueCount, 2);
  // The total spans both groups, 2 + 0 cards, although the search still narrows the list to one.
  EXPECT_EQ(reviews->statsSummary.value()->totalCardCount, 2);
  for (const bool dark : {false, true}) {
    AppTheme::apply(window, dark);
    // Clears the search so that the pictures show both groups.
    reviews->setSearchQuery("");
    tk::test::saveShotsAtEachRatio(window, dark ? "review_tab_dark" : "review_tab_light");
  }
  AppTheme::apply(window, false);
  window.resize(520, 900);
  tk::test::saveShotsAtEachRatio(window, "review_tab_compact");
}

TEST_F(ReviewViewTest, EachSortOrderShowsItsDirectionBesideItsIcon) {
  showView();
  auto* sort = view->sortButton();
  // Selects the option and renders the button, so two options can be compared by what the user
  // sees.
  const auto pictureOf = [&](ReviewGroupSortOption option) {
    sort->setSelected(option);
    return sort->grab().toImage();
  };
  // The same icon each pair; only the arrow differs.
  EXPECT_NE(pictureOf(ReviewGroupSortOption::lastReviewDesc), pictureOf(ReviewGroupSortOption::lastReviewAsc));
  EXPECT_NE(pictureOf(ReviewGroupSortOption::nameAsc), pictureOf(ReviewGroupSortOption::nameDesc));
  for (const auto& option : ReviewView::sortOptions()) {
    // The expected arrow is derived from the wording of the label: near to far, many to few and
    // Z-A count as descending, everything else as ascending. A new descending option with other
    // wording has to be added here.
    const bool descending = option.label.contains("从近到远") || option.label.contains("从多到少") ||
                            option.label.contains("Z-A");
    EXPECT_EQ(option.arrow, descending ? HomeIcon::arrowDownward : HomeIcon::arrowUpward) << option.label.toStdString();
  }
  sort->setSelected(ReviewGroupSortOption::dueCardCountDesc);
  for (const bool dark : {false, true}) {
    AppTheme::apply(window, dark);
    QTest::mouseClick(sort, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sort->openMenu() != nullptr; }));
    tk::test::saveShotsAtEachRatio(window, dark ? "review_sort_menu_dark" : "review_sort_menu_light");
    // Closes without a choice. The wait that follows matters, since the next pass would otherwise
    // find the old menu still open.
    sort->openMenu()->close(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sort->openMenu() == nullptr; }));
  }
}

TEST(ReviewStatsOverviewTest, TheCardsStandByTheWidth) {
  ReviewStatsOverview overview;
  overview.showSummary(ReviewStatsSummary{.masteryRatio = 2.0 / 3}, false);
  overview.setCompactPage(true);
  overview.resize(560, 10);
  EXPECT_EQ(overview.arrangement(), ReviewStatsOverview::Arrangement::twoAndOne);
  overview.setCompactPage(false);
  // 700 stacks the cards and 720 puts them in one row, so the switch lies between the two; the
  // single row must also come out lower.
  overview.resize(700, 10);
  EXPECT_EQ(overview.arrangement(), ReviewStatsOverview::Arrangement::stacked);
  overview.resize(720, 10);
  EXPECT_EQ(overview.arrangement(), ReviewStatsOverview::Arrangement::oneRow);
  EXPECT_LT(overview.heightForWidth(720), overview.heightForWidth(700));
  EXPECT_EQ(ReviewStatsOverview::percentText(0.5), "50%");
  // 66.67 rounds to 67; cutting off the decimals would give 66.
  EXPECT_EQ(ReviewStatsOverview::percentText(2.0 / 3), "67%");
  EXPECT_EQ(ReviewStatsOverview::percentText(0), "0%");
  ReviewStatsOverview loading;
  loading.showSummary(std::nullopt, true);
  EXPECT_TRUE(loading.isLoadingPanel());
  loading.showSummary(ReviewStatsSummary{}, false);
  loading.showSummary(std::nullopt, true);
  EXPECT_FALSE(loading.isLoadingPanel()) << "a summary stays shown while the next loads";
}

TEST(ReviewGroupCardTest, KeywordsTagsAndTextsFollowTheName) {
  const struct {
    QString name;
    char32_t glyph;
    QRgb accent;
    // Icon and tag are looked up separately: "高中化学公式" takes its icon from the subject and its tag
    // from "公式". "历史" shows the fallbacks for both. "物理知识概念" contains two tag words and pins that
    // "知识" wins over "概念".
    QString tag;
  } cases[] = {{"高中化学公式", 0xea4b, 0xFF2F7BCB, "公式"},
               {"计算机网络", 0xe9f4, 0xFFE46C2E, "复习"},
               {"英语单词", 0xe894, 0xFF7364C9, "词汇"},
               {"历史", 0xe865, 0xFF2FA269, "复习"},
               {"物理知识概念", 0xe865, 0xFF2FA269, "知识点"},
               {"生物概念", 0xe865, 0xFF2FA269, "概念"}};
  for (const auto& c : cases) {
    const auto keyword = ReviewGroupCard::keywordOf(c.name);
    EXPECT_EQ(keyword.glyph, c.glyph) << c.name.toStdString();
    EXPECT_EQ(keyword.accent.rgba(), c.accent) << c.name.toStdString();
    EXPECT_EQ(ReviewGroupCard::tagOf(c.name), c.tag) << c.name.toStdString();
    // Checks that the icon font really has the glyph, which comparing code points alone would not
    // show.
    EXPECT_TRUE(QFontMetrics(QFont("Material Icons")).inFontUcs4(keyword.glyph)) << c.name.toStdString();
  }
  EXPECT_EQ(ReviewGroupCard::lastReviewText(std::nullopt), "未复习");
  EXPECT_EQ(ReviewGroupCard::lastReviewText(QDateTime(QDate(2025, 3, 7), QTime(18, 30))), "03-07 复习");
  // A missing, an empty and a blank name all count as no source.
  for (const auto& name : {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("  ")}) {
    EXPECT_EQ(ReviewGroupCard::sourceText(name), "来自复习卡片");
  }
  EXPECT_EQ(ReviewGroupCard::sourceText(QString("化学")), "来自《化学》");

  int starts = 0, renames = 0;
  ReviewGroupCard card({.groupId = "g", .name = "历史"}, {[&] { ++starts; }, [&] { ++renames; }, [] {}});
  // 560 is the first width that is no longer compact.
  card.resize(559, 10);
  EXPECT_TRUE(card.isCompact());
  card.resize(560, 10);
  EXPECT_FALSE(card.isCompact());
  card.show();
  QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(30, 30));
  QTest::mouseClick(card.startButton(), Qt::LeftButton);
  // One start from the card body and one from the button. A button click that also reached the
  // card would make it 3.
  EXPECT_EQ(starts, 2) << "the card and its button start";
  QTest::mouseClick(card.moreButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card.openMenu() != nullptr; }));
  card.openMenu()->actions()[0]->trigger();
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(starts, 2);
}

TEST_F(ReviewViewTest, StartingRenamingAndDeletingGoThroughTheController) {
  const auto group = addGroup("化学", 1);
  showView();
  run(reviews->loadReviewGroupItemsAsync());
  ASSERT_EQ(view->groupCards().size(), 1u);
  QTest::mouseClick(view->groupCards()[0]->startButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return openedGroup.has_value(); }));
  EXPECT_EQ(openedRoutes, QStringList{"/review/session"});
  EXPECT_EQ(openedGroup->id, group.id);

  // A copy, because the cards may be rebuilt while the dialogs are open.
  const auto item = view->groupCards()[0]->item();
  // Detached, since the coroutine waits for the dialog that the following lines answer.
  tk::detach(view->renameGroupAsync(item));
  auto* rename = awaitDialog("重命名复习组");
  ASSERT_NE(rename, nullptr);
  // Trimmed, this is the name the group already has; the dialog must still close.
  rename->findChild<QLineEdit*>()->setText("  化学  ");
  clickAction(*rename, "保存");
  ASSERT_TRUE(QTest::qWaitFor([&] { return HomeDialog::top() == nullptr; }));
  tk::detach(view->renameGroupAsync(item));
  rename = awaitDialog("重命名复习组");
  rename->findChild<QLineEdit*>()->setText("  有机化学 ");
  // The Return key submits like the button, and the surrounding spaces are dropped from the stored
  // name.
  QTest::keyClick(rename->findChild<QLineEdit*>(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return !view->groupCards().empty() && view->groupCards()[0]->item().name == "有机化学";
  }));

  tk::detach(view->deleteGroupAsync(view->groupCards()[0]->item()));
  auto* remove = awaitDialog("删除复习组");
  ASSERT_NE(remove, nullptr);
  clickAction(*remove, "删除");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->emptyText() == "暂无复习组"; }));
}

TEST_F(ReviewViewTest, AProtectedSetAsksForItsPasswordBeforeAReviewStarts) {
  ASSERT_TRUE(run(library->enableStudySetProtectionAsync(studySet.id, "secret")));
  addGroup("化学", 1);
  showView();
  run(reviews->loadReviewGroupItemsAsync());
  ASSERT_EQ(view->groupCards().size(), 1u);
  QTest::mouseClick(view->groupCards()[0]->startButton(), Qt::LeftButton);
  auto* password = awaitDialog("学习集已加密");
  ASSERT_NE(password, nullptr);
  EXPECT_TRUE(openedRoutes.isEmpty());
  password->findChild<QLineEdit*>()->setText("wrong");
  clickAction(*password, "验证");
  // A wrong password closes the dialog without opening the session, so the next attempt starts
  // again from the card.
  ASSERT_TRUE(QTest::qWaitFor([&] { return HomeDialog::top() == nullptr; }));
  EXPECT_TRUE(openedRoutes.isEmpty());
  QTest::mouseClick(view->groupCards()[0]->startButton(), Qt::LeftButton);
  password = awaitDialog("学习集已加密");
  password->findChild<QLineEdit*>()->setText("secret");
  clickAction(*password, "验证");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !openedRoutes.isEmpty(); }));
}

TEST_F(ReviewViewTest, TheDueTimerRunsOnlyWhileTheTabIsShownAndWaitsAtMostADayPerArming) {
  auto sidebar = tk::Container::instance().put(std::make_shared<SidebarController>(), true);
  showView();
  // Lets the load from opening the view finish before nextDueTime is set by hand.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reviews->isStatsLoading.value(); }));
  reviews->nextDueTime.set(QDateTime::currentDateTime().addSecs(3600));
  EXPECT_FALSE(view->dueTimer().isActive()) << "tab 0 is selected";

  sidebar->changeTab(ReviewView::reviewTabIndex);
  // 40 days are 3,456,000,000 ms, more than a 32-bit int interval can hold (2,147,483,647), hence
  // the cap per arming.
  reviews->nextDueTime.set(QDateTime::currentDateTime().addDays(40));
  ASSERT_TRUE(view->dueTimer().isActive());
  EXPECT_EQ(view->dueTimer().interval(), ReviewView::maxDueWaitMillis) << "weeks away: one day per arming";
  // A time in the past gives a wait of 0, not a negative interval.
  reviews->nextDueTime.set(QDateTime::currentDateTime().addSecs(-5));
  EXPECT_EQ(view->dueTimer().interval(), 0) << "already due refreshes at once";

  int loads = 0;
  const auto loader = reviews->_reviewGroupListLoader;
  // Counts the calls and passes them on to the real loader. No event loop runs between the zero
  // wait above and this swap, so the timer cannot fire before the counter is in place.
  reviews->_reviewGroupListLoader = [&loads, loader] {
    ++loads;
    return loader();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return loads > 0; }, 3000)) << "the zero wait reloads the list";
  sidebar->changeTab(3);
  EXPECT_FALSE(view->dueTimer().isActive());
}

}  // namespace
