/*
 * Plays the home screen's flows as a user would, against the real StudyController, views and
 * dialogs over the test database. Fixtures stack up: the window first, then a scripted package
 * writer, a fake cloud server and a fake sync controller, registered in the one process-wide
 * tk::Container and removed again afterwards. Flows are coroutines, so a test detaches or holds
 * one, answers its dialogs by title, and reads the outcome from notices, lists or SQL. Gates stop
 * the scripted services halfway, so that progress can be seen before the outcome is let through.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>
#include <QUuid>
#include <QVBoxLayout>

#include "api/http/api_request_exception.h"
#include "api/backup_api.h"
#include "app/database/repos_test_fixture.h"
#include "support/child_widgets.h"
#include "controllers/auth_controller.h"
#include "controllers/study_controller.h"
#include "import_export/export_cancelled_exception.h"
#include "import_export/export_manager.h"
#include "pages/home/study_set_action_menu.h"
#include "pages/home/study_set_progress_dialog.h"
#include "services/study_set_cloud_backup_service.h"
#include "services/study_set_package_importer.h"
#include "support/captured_errors.h"
#include "support/captured_messages.h"
#include "support/fake_sync_controller.h"
#include "support/gate.h"
#include "utils/platform_export_helper.h"
#include "pages/home/create_study_set_dialog.h"
#include "pages/home/cloud_space/cloud_backup_space_dialog.h"
#include "pages/home/cloud_space/cloud_space_bytes.h"
#include "pages/home/cloud_space/cloud_space_dialog_guard.h"
#include "pages/home/cloud_space/cloud_space_list_card.h"
#include "pages/home/home_dialog.h"
#include "pages/home/home_file_picker.h"
#include "pages/home/home_popover_row.h"
#include "pages/home/home_sort_menu_button.h"
#include "pages/home/study_set_action_coordinator.h"
#include "pages/home/study_set_collection_view.h"
#include "pages/home/study_view.h"
#include "pages/home/create_tag_dialog.h"
#include "pages/home/tag_color_picker_dialog.h"
#include "pages/home/tag_selection_dialog.h"
#include "pages/home/tag_selection_list_item.h"
#include "theme/app_theme.h"
#include "pages/home/trash_row.h"
#include "pages/home/trash_view.h"
#include "base/app_navigator.h"
#include "services/study_set_access_grants.h"
#include "utils/study_set_detail_access_args.h"
#include "support/scoped_preferences.h"
#include "support/screenshot.h"
#include "support/shown_notices.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "toolkit/ui/overlay_host.h"

#include <zip.h>

namespace {

using tk::test::run;
using Match = tk::test::ShownNotices::Match;

QStringList namesOf(const std::vector<StudySet>& sets) {
  QStringList names;
  for (const auto& set : sets) names << set.name;
  return names;
}

// A window like the app's: the root navigator under an overlay host, with
// the study list and the trash side by side.
class HomeScreenFlowTest : public ReposTest {
 protected:
  // The initial load is finished before the views are built, so a test starts from a settled list.
  // The navigator gets its first route before AppNavigator learns of it, and the window is exposed
  // and active before the first click.
  void SetUp() override {
    controller = tk::Container::instance().put(std::make_shared<StudyController>(), true);
    run(controller->waitForInitialLoadAsync());
    host = new tk::OverlayHost(window);
    // Routes build empty widgets; what matters is the arguments handed to the detail route. The
    // lambda needs no capture because openedWith is static, and any_cast throws if the route gets
    // arguments of another type.
    const auto blank = [](const tk::RouteSettings& route) {
      if (route.name == "/study/detail") openedWith = std::any_cast<StudySetDetailAccessArgs>(route.arguments);
      return new QWidget;
    };
    navigator = new tk::Navigator(
        {{"/", blank, nullptr}, {"/study/detail", blank, nullptr}, {"/login", blank, nullptr}}, navigatorContainer,
        &window);
    navigator->pushNamed("/");
    AppNavigator::setRootNavigator(navigator);
    auto* column = new QVBoxLayout(&window);
    study = new StudyView(controller);
    trash = new TrashView(controller);
    column->addWidget(navigator, 0);
    column->addWidget(study, 3);
    column->addWidget(trash, 2);
    window.resize(900, 1000);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override {
    // The global pointer is cleared while the navigator still exists; the window that owns it goes
    // with the fixture afterwards.
    AppNavigator::setRootNavigator(nullptr);
    tk::Container::instance().remove<StudyController>(true);
  }

  // The dialog on top once it is shown.
  HomeDialog* awaitDialog(const QString& title) {
    HomeDialog* dialog = nullptr;
    // The wait runs the event loop, which is what lets a detached flow reach its next dialog. On a
    // timeout the failure is recorded and the last top dialog returned, which may be null or carry
    // another title.
    EXPECT_TRUE(QTest::qWaitFor([&] {
      dialog = HomeDialog::top();
      return dialog && dialog->title() == title && dialog->isVisible();
    })) << title.toStdString();
    return dialog;
  }
  static QPushButton* buttonLabelled(QWidget& parent, const QString& label) {
    for (auto* button : parent.findChildren<QPushButton*>()) {
      if (button->text() == label) return button;
    }
    ADD_FAILURE() << "no button " << label.toStdString();
    return nullptr;
  }
  // Looks among the dialog's own action buttons, not all its children, and returns with the click:
  // the click may close the dialog, after which the list must not be walked further.
  static void clickAction(HomeDialog& dialog, const QString& label) {
    for (auto* button : dialog.actions()) {
      if (button->text() == label) return QTest::mouseClick(button, Qt::LeftButton);
    }
    ADD_FAILURE() << "no action " << label.toStdString();
  }
  void chooseRow(const QString& label) {
    HomePopoverRow* row = nullptr;
    // The row may not be shown yet when the helper is called, hence the wait. If several visible
    // rows carry the label, the last one found is used. A failed assertion leaves just this
    // helper, not the test that called it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      // The row class has no meta-object of its own: findChildren would
      // hand out any widget as one.
      for (auto* widget : window.findChildren<QWidget*>()) {
        auto* candidate = dynamic_cast<HomePopoverRow*>(widget);
        if (candidate && candidate->label() == label && candidate->isVisible()) row = candidate;
      }
      return row != nullptr;
    })) << label.toStdString();
    row->click();
  }
  // Item 0 is the create tile and sets count from 1, in the order shown. A click near the bottom
  // edge hits the card's footer, which opens the action menu; a click in the centre opens the set
  // or, on the tile, the create sheet.
  void clickItem(int item, bool footer) {
    auto* collection = study->collection();
    const QRect box = collection->itemRect(item);
    const QPoint at = footer ? QPoint(box.center().x(), box.bottom() - 10) : box.center();
    QTest::mouseClick(collection->viewport(), Qt::LeftButton, {}, at);
  }
  void awaitNotice(const QString& text, Match match = Match::whole) {
    EXPECT_TRUE(notices.await(text, match));
  }
  // The create tile opens the sheet, the sheet the dialog.
  CreateStudySetDialog* openCreateDialog() {
    clickItem(0, false);
    awaitDialog("新建");
    chooseRow("添加学习集");
    return dynamic_cast<CreateStudySetDialog*>(awaitDialog("创建新的学习集"));
  }
  QStringList shownSets() const { return namesOf(study->collection()->studySets()); }

  tk::test::ScopedPreferences preferences;
  std::shared_ptr<StudyController> controller;
  // Members go in reverse order, so the window takes the navigator and the views down before this
  // container and the controller they refer to.
  tk::Container navigatorContainer;
  QWidget window;
  tk::OverlayHost* host = nullptr;
  tk::Navigator* navigator = nullptr;
  StudyView* study = nullptr;
  TrashView* trash = nullptr;
  tk::test::ShownNotices notices;
  static inline std::optional<StudySetDetailAccessArgs> openedWith;
};

TEST_F(HomeScreenFlowTest, ASetMadeInTheCreateDialogIsRenamedTrashedAndRestored) {
  EXPECT_EQ(shownSets(), QStringList());
  ASSERT_TRUE(trash->emptyText()->isVisible());

  auto* create = openCreateDialog();
  ASSERT_NE(create, nullptr);
  // Blanks alone count as no name, and the error leaves the dialog open for the second try, whose
  // name is stored without its surrounding blanks.
  create->nameField()->setText("   ");
  clickAction(*create, "创建学习集");
  EXPECT_EQ(create->errorText(), "请输入学习集名称");
  create->nameField()->setText("  英语精读 ");
  clickAction(*create, "创建学习集");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownSets() == QStringList{"英语精读"}; }));
  EXPECT_EQ(HomeDialog::top(), nullptr);
  EXPECT_EQ(query("SELECT name FROM StudySets").front()["name"], "英语精读");

  // Rename through the card's footer menu; keeping the name is no failure.
  for (const QString& name : {QStringLiteral("考研数学"), QStringLiteral("考研数学")}) {
    clickItem(1, true);
    chooseRow("重命名");
    auto* rename = awaitDialog("重命名学习集");
    rename->findChild<QLineEdit*>()->setText(name);
    clickAction(*rename, "保存");
    awaitNotice("学习集名称已更新");
    // On the second pass the list already shows the name, so the notice awaited above is the real
    // check that keeping it succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownSets() == QStringList{name}; }));
  }

  // To the trash and back.
  clickItem(1, true);
  chooseRow("移到回收站");
  awaitNotice("已移入回收站，30 天后自动删除");
  // Both views are polled in one condition, since neither need be up to date when the notice
  // shows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownSets().isEmpty() && trash->rows().size() == 1; }));
  EXPECT_FALSE(trash->emptyText()->isVisible());
  EXPECT_TRUE(trash->rows().front()->trashTimeText().startsWith("删除时间："));
  EXPECT_EQ(trash->rows().front()->countdownText(), "30 天后自动删除");

  QTest::mouseClick(trash->rows().front()->restoreButton(), Qt::LeftButton);
  awaitNotice("已恢复到学习列表");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownSets() == QStringList{"考研数学"} && trash->rows().empty(); }));
  // The stored row must be released too: a null trashedAt, and not just a refreshed view.
  EXPECT_TRUE(query("SELECT trashedAt FROM StudySets").front()["trashedAt"].is_null());
}

TEST_F(HomeScreenFlowTest, ALockedSetAsksForItsPasswordBeforeItIsTrashed) {
  const StudySet set{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .name = "日记", .dir = "/x",
                     .ownerAccountId = StudySet::guestOwnerId};
  ASSERT_TRUE(run(controller->addStudySetAsync(set)));
  ASSERT_TRUE(run(controller->enableStudySetProtectionAsync(set.id, "secret")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownSets() == QStringList{"日记"}; }));

  // The wrong password ends the flow with a notice and leaves the set listed, so the second pass
  // opens the menu again from the start. The right one is judged after the loop, as trashing ends
  // some time after the click.
  for (const QString& password : {QStringLiteral("wrong"), QStringLiteral("secret")}) {
    clickItem(1, true);
    chooseRow("移到回收站");
    auto* prompt = awaitDialog("学习集已加密");
    prompt->findChild<QLineEdit*>()->setText(password);
    clickAction(*prompt, "验证");
    if (password == "wrong") {
      awaitNotice("密码错误");
      EXPECT_EQ(shownSets(), QStringList{"日记"});
    }
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownSets().isEmpty(); }));
}

TEST_F(HomeScreenFlowTest, ATapOnACoverOpensTheSetsWorkspaceAfterItsPassword) {
  const StudySet set{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .name = "日记", .dir = "/x",
                     .ownerAccountId = StudySet::guestOwnerId};
  ASSERT_TRUE(run(controller->addStudySetAsync(set)));
  ASSERT_TRUE(run(controller->enableStudySetProtectionAsync(set.id, "secret")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownSets() == QStringList{"日记"}; }));
  // The member is static and may still hold the arguments from an earlier test.
  openedWith.reset();

  clickItem(1, false);
  auto* prompt = awaitDialog("学习集已加密");
  prompt->findChild<QLineEdit*>()->setText("secret");
  clickAction(*prompt, "验证");
  ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->currentRouteName() == "/study/detail"; }));
  ASSERT_TRUE(openedWith);
  EXPECT_EQ(openedWith->studySet.id, set.id);
  EXPECT_TRUE(openedWith->passwordVerified);
  // The password entered once is also kept as a grant, besides the flag passed to the page.
  EXPECT_TRUE(StudySetAccessGrants::instance().isGranted(set.id));
}

TEST_F(HomeScreenFlowTest, AFailedCreationKeepsTheDialogWithAnErrorAndLeavesNoFolder) {
  // The trigger aborts the insert in SQLite itself, so the controller's real failure path runs.
  // What the test then asks is that nothing stays behind: no folder under study_sets, no listed
  // set, and a dialog ready for another try.
  execute("CREATE TRIGGER refuse_sets BEFORE INSERT ON StudySets BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto* create = openCreateDialog();
  ASSERT_NE(create, nullptr);
  create->nameField()->setText("考研数学");
  clickAction(*create, "创建学习集");
  ASSERT_TRUE(QTest::qWaitFor([&] { return create->errorText() == "创建学习集失败"; }));
  EXPECT_EQ(HomeDialog::top(), create);
  EXPECT_FALSE(create->isSubmitting());
  EXPECT_TRUE(QDir(dataDir.path() + "/study_sets").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_EQ(shownSets(), QStringList());
}

TEST_F(HomeScreenFlowTest, TheLocalCopyOfASetDeletedInTheCloudIsDeletedOnlyWithItsPassword) {
  const StudySet set{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .name = "日记", .dir = "/x",
                     .ownerAccountId = StudySet::guestOwnerId};
  ASSERT_TRUE(run(controller->addStudySetAsync(set)));
  ASSERT_TRUE(run(controller->enableStudySetProtectionAsync(set.id, "secret")));
  const StudySetActionCoordinator coordinator;

  // Detached instead of run: the flow is suspended on a dialog that the test has yet to answer,
  // and running it to its end here would wait for good.
  tk::detach(coordinator.deleteLocalAfterCloudDeletedAsync(set));
  awaitDialog("学习集已加密")->close(std::nullopt);
  // Waits 300 ms for a dialog that must not come. Dismissing the password prompt ends the flow
  // before the question about deletion.
  EXPECT_FALSE(QTest::qWaitFor([] { return HomeDialog::top() != nullptr; }, 300));
  EXPECT_EQ(shownSets(), QStringList{"日记"});

  tk::detach(coordinator.deleteLocalAfterCloudDeletedAsync(set));
  auto* prompt = awaitDialog("学习集已加密");
  prompt->findChild<QLineEdit*>()->setText("secret");
  clickAction(*prompt, "验证");
  clickAction(*awaitDialog("同步删除本机副本？"), "确认删除本机");
  awaitNotice("已同步删除本机副本");
  EXPECT_TRUE(query("SELECT id FROM StudySets").empty());
}

TEST_F(HomeScreenFlowTest, TheSortMenuReportsEveryChoiceAndNothingWhenDismissed) {
  auto* sort = study->sortButton();
  QTest::mouseClick(sort, Qt::LeftButton);
  chooseRow("名称（A-Z）");
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->sortOption.value() == StudySetSortOption::nameAsc; }));
  EXPECT_EQ(sort->selectedIndex(), 4);

  // Choosing the current order again stores it again: a later change of
  // the stored order elsewhere is undone.
  controller->sortOption.set(StudySetSortOption::createdAsc);
  // The button is put back on the name order while the controller keeps createdAsc, so the pick
  // repeats what the button shows and still has to reach the controller.
  sort->setSelected(StudySetSortOption::nameAsc);
  QTest::mouseClick(sort, Qt::LeftButton);
  chooseRow("名称（A-Z）");
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->sortOption.value() == StudySetSortOption::nameAsc; }));

  QTest::mouseClick(sort, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sort->openMenu() != nullptr; }));
  // A press outside closes the menu; the unchanged order afterwards shows that a dismissal reports
  // no choice.
  QTest::mouseClick(study->collection()->viewport(), Qt::LeftButton, {}, QPoint(600, 300));
  EXPECT_TRUE(QTest::qWaitFor([&] { return sort->openMenu() == nullptr; }));
  EXPECT_EQ(controller->sortOption.value(), StudySetSortOption::nameAsc);
}

TEST_F(HomeScreenFlowTest, TagsAreChosenFromTheLibraryAndANewTagJoinsItEvenWhenTheChoiceIsCancelled) {
  const StudySet set{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .name = "化学", .dir = "/x",
                     .ownerAccountId = StudySet::guestOwnerId, .tags = QStringList{"Loose"}};
  ASSERT_TRUE(run(controller->addStudySetAsync(set)));
  ASSERT_TRUE(run(controller->createTagDefinitionAsync(0xFFBEE3FF, "英语")).has_value());
  for (const bool dark : {false, true}) {
    AppTheme::apply(window, dark);
    tk::detach(StudySetActionCoordinator().editTagsAsync(set));
    auto* tags = dynamic_cast<TagSelectionDialog*>(awaitDialog("标签"));
    ASSERT_NE(tags, nullptr);
    // One tag from the library and one, Loose, that comes just from the set. The library's tag is
    // listed first, so Loose is at index 1 and has the colour for unknown names.
    ASSERT_EQ(tags->visibleTags().size(), 2u);
    EXPECT_EQ(tags->visibleTags()[1].colorValue, TagSelectionDialog::unknownTagColor) << "a name the library lacks";
    tk::test::saveShotsAtEachRatio(window, dark ? "tag_selection_dark" : "tag_selection_light");
    clickAction(*tags, "取消");
    ASSERT_TRUE(QTest::qWaitFor([&] { return HomeDialog::top() == nullptr; }));
  }
  AppTheme::apply(window, false);

  tk::detach(StudySetActionCoordinator().editTagsAsync(set));
  auto* tags = dynamic_cast<TagSelectionDialog*>(awaitDialog("标签"));
  ASSERT_NE(tags, nullptr);
  auto* loose = tags->findChild<TagSelectionListItem*>("tag-item-Loose");
  ASSERT_NE(loose, nullptr);
  EXPECT_TRUE(loose->isSelected());
  QTest::mouseClick(loose, Qt::LeftButton, {}, QPoint(40, 20));
  EXPECT_TRUE(tags->selection().isEmpty());

  // The query hides the other tags, and making a tag from here has to clear it, or the new choice
  // would be seen in a narrowed list.
  tags->setQuery("物");
  QTest::mouseClick(buttonLabelled(*tags, "新建标签"), Qt::LeftButton);
  auto* create = dynamic_cast<CreateTagDialog*>(awaitDialog("新建标签"));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->chosenColor(), controller->tagColorPalette()[2]);
  clickAction(*create, "创建");
  awaitNotice("请输入标签名称");
  create->nameField()->setText(" 物理 ");
  // Counts the raw text, two blanks included; the tag is nevertheless stored trimmed.
  EXPECT_EQ(create->counterText(), "4/60");
  run(create->tapColorAsync(0));
  EXPECT_EQ(create->chosenColor(), controller->tagColorPalette()[0]);
  tk::test::saveShotsAtEachRatio(window, "tag_create_light");
  clickAction(*create, "创建");
  ASSERT_TRUE(QTest::qWaitFor([&] { return HomeDialog::top() == tags && !tags->selection().isEmpty(); }));
  EXPECT_EQ(tags->selection(), QStringList{"物理"});
  // The two are 英语 and the new 物理: Loose was deselected and is not in the library, so nothing
  // lists it any more.
  EXPECT_EQ(tags->visibleTags().size(), 2u) << "the query was cleared";
  clickAction(*tags, "完成");
  // The row is polled, because the save may end after the dialog has closed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return run(StudySetRepos().getAsync(set.id))->tags == QStringList{"物理"}; }));
  EXPECT_EQ(controller->findTagDefinition("物理")->colorValue, controller->tagColorPalette()[0]);

  // A new tag stays in the library when the choice is cancelled.
  tk::detach(StudySetActionCoordinator().editTagsAsync(set));
  tags = dynamic_cast<TagSelectionDialog*>(awaitDialog("标签"));
  ASSERT_NE(tags, nullptr);
  ASSERT_TRUE(run(controller->createTagDefinitionAsync(0xFF000000, "数学")).has_value());
  clickAction(*tags, "取消");
  ASSERT_TRUE(QTest::qWaitFor([&] { return HomeDialog::top() == nullptr; }));
  EXPECT_EQ(run(StudySetRepos().getAsync(set.id))->tags, QStringList{"物理"});
  EXPECT_TRUE(controller->findTagDefinition("数学").has_value());
}

TEST(TagColorPicker, StartsOpaqueAtTheColourAndTakesATypedHexValue) {
  // The alpha byte 0x80 is replaced by 0xFF and the colour bytes are kept. Typing takes effect at
  // the sixth digit: "ff00" changes nothing, "ff0000" gives opaque red, and the field is not
  // rewritten in another case.
  TagColorPickerDialog picker(0x80123456);
  EXPECT_EQ(picker.currentColor(), 0xFF123456u);
  EXPECT_EQ(picker.hexField().text(), "123456");
  picker.hexField().clear();
  QTest::keyClicks(&picker.hexField(), "ff00");
  EXPECT_EQ(picker.currentColor(), 0xFF123456u) << "an unfinished value changes nothing";
  QTest::keyClicks(&picker.hexField(), "00");
  EXPECT_EQ(picker.currentColor(), 0xFFFF0000u);
  EXPECT_EQ(picker.rgbText(), "R 255  G 0  B 0");
  EXPECT_EQ(picker.hexField().text(), "ff0000") << "what is typed stays as typed";
}

TEST(TagSelectionRules, SwipesOpenOnAFlingOrPastHalfAndFilteredDragsAnchorOnTheirNeighbour) {
  struct Swipe {
    double offset;
    std::optional<double> velocity;
    double settled;
  };
  // An open row rests at -88, so half is -44: released at -30 it closes, at -50 it opens. Once
  // there is a velocity the velocity decides: -400 opens from -20, while -50 closes even from -80.
  for (const Swipe& swipe : std::vector<Swipe>{{-30, std::nullopt, 0}, {-50, std::nullopt, -88}, {-20, -400, -88},
                                                {-80, -50, 0}}) {
    EXPECT_EQ(TagSelectionListItem::settledOffset(swipe.offset, swipe.velocity), swipe.settled) << swipe.offset;
  }
  const std::vector<StudyTagDefinition> library{{"Alpha", 1}, {"beta", 2}};
  // Names match without regard to case or outer blanks. " ALPHA" is therefore the library's Alpha
  // and gets no row of its own, gamma is added as unknown, and the query "a" lets all three
  // through. For the same reason adding "alpha " leaves two names and removing "Alpha" takes "
  // ALPHA" out.
  QStringList selection{" ALPHA", "gamma"};
  const auto visible = TagSelectionDialog::_buildVisibleTags(library, selection, "a");
  ASSERT_EQ(visible.size(), 3u);
  EXPECT_EQ(visible[2].name, "gamma");
  EXPECT_EQ(TagSelectionDialog::_buildVisibleTags(library, selection, "gam").size(), 1u);
  TagSelectionDialog::_addTagName(selection, "alpha ");
  EXPECT_EQ(selection.size(), 2);
  TagSelectionDialog::_removeTagName(selection, "Alpha");
  EXPECT_EQ(selection, QStringList{"gamma"});
}

TEST_F(HomeScreenFlowTest, ADragInAFilteredListMovesTheTagBeforeTheNextVisibleOne) {
  for (const QString name : {"ab", "x", "ac", "y", "ad"}) run(controller->createTagDefinitionAsync(0xFF000000, name));
  auto* dialog = new TagSelectionDialog(controller, {}, []() -> QCoro::Task<std::optional<StudyTagDefinition>> {
    co_return std::nullopt;
  });
  dialog->setQuery("a");
  ASSERT_EQ(dialog->visibleTags().size(), 3u);
  // The filter shows ab, ac and ad, so row 2 is ad and position 0 means before ab. In the full
  // list ad lands directly before its visible neighbour, and the hidden x and y keep their places.
  run(dialog->dropRowAsync(2, 0));
  QStringList names;
  for (const auto& tag : controller->tagDefinitions.value()) names << tag.name;
  EXPECT_EQ(names, QStringList({"ad", "ab", "x", "ac", "y"}));
  // Positions count the gaps between visible rows before the move, so 3 is the end of ad, ab, ac.
  // The tag goes behind ac and not to the end of the library, where y is.
  run(dialog->dropRowAsync(0, 3));
  names.clear();
  for (const auto& tag : controller->tagDefinitions.value()) names << tag.name;
  EXPECT_EQ(names, QStringList({"ab", "x", "ac", "ad", "y"})) << "dropped at the end: after the last visible tag";
  // Not opened and without a parent, so the test deletes it.
  delete dialog;
}

TEST(StudySetExportName, IsTheNameAsStoredThenTheDateAndHour) {
  struct Case {
    QString name;
    QDateTime at;
    QString expected;
  };
  // Minutes are dropped and not rounded, 09:41 giving 09. Characters that some file systems refuse
  // stay in the name, a year below 1000 is not padded, and a name holding %1 must come through
  // whole, which chained arg() calls would break by filling it in.
  const Case cases[] = {
      {"期末复习", QDateTime(QDate(2025, 5, 3), QTime(9, 41, 59)), "期末复习-2025-05-03-09.qv"},
      {"a/b:c*", QDateTime(QDate(2025, 12, 31), QTime(23, 0)), "a/b:c*-2025-12-31-23.qv"},
      {"%1 年", QDateTime(QDate(987, 1, 9), QTime(0, 5)), "%1 年-987-01-09-00.qv"},
  };
  for (const auto& [name, at, expected] : cases) {
    EXPECT_EQ(StudySetActionCoordinator::suggestedExportFileName(name, at), expected);
  }
}

TEST(StudySetProgressDialogTest, TheBarMovesUntilTheFirstReportAboveZeroAndThePercentIsRounded) {
  StudySetProgressDialog dialog("正在备份到云端", 360, "准备开始");
  EXPECT_TRUE(dialog.isIndeterminate());
  EXPECT_EQ(dialog.shownPercent(), "0%");
  EXPECT_EQ(dialog.stageText(), "准备开始");
  // Fractions are clamped to 0 and 1, then rounded: 0.004 is 0.4 percent and shows 0%, 0.005 shows
  // 1%, and 0.999 shows 100% before the work has ended.
  const std::pair<double, const char*> cases[] = {{-0.5, "0%"}, {0.004, "0%"}, {0.005, "1%"},
                                                  {0.999, "100%"}, {1.7, "100%"}};
  for (const auto& [fraction, percent] : cases) EXPECT_EQ(StudySetProgressDialog::percentText(fraction), percent);
  dialog.setProgress(0.3, "正在复制文档文件...");
  EXPECT_FALSE(dialog.isIndeterminate());
  EXPECT_EQ(dialog.shownPercent(), "30%");
  EXPECT_EQ(dialog.stageText(), "正在复制文档文件...");
}

// A package writer that reports, waits for the test, writes the file and
// asks its last checkpoint, or fails on the way.
struct ScriptedExport {
  tk::test::Gate proceed;
  // The two flags choose where a cancel is noticed. With the first on, the writer stops before it
  // opens the output file; with just the second, the file has been written by then; with neither,
  // the export finishes although it was cancelled.
  bool asksCheckpointBeforeWriting = true;
  bool asksLastCheckpoint = true;
  bool fails = false;
  QStringList passphrases;
  QStringList exportedSets;
};

class ScriptedExportManager : public ExportManager {
 public:
  explicit ScriptedExportManager(std::shared_ptr<ScriptedExport> script) : _script(std::move(script)) {}
  QCoro::Task<QString> exportProject(Progress onProgress, QString outputPath, StudySet studySet,
                                     std::function<bool()> isCancelled) override {
    // The coroutine keeps its own reference to the script, so it can go on after the gate even if
    // the manager or the fixture's pointer has been replaced meanwhile.
    const auto script = _script;
    if (isCancelled()) throw ExportCancelledException();
    script->exportedSets << studySet.name;
    // Reported ahead of the gate, which gives a test a steady 5% to look at.
    onProgress(0.05, "正在生成数据...");
    co_await script->proceed.passed();
    if (script->fails) throw std::runtime_error("disk full");
    if (script->asksCheckpointBeforeWriting && isCancelled()) throw ExportCancelledException();
    QFile package(outputPath);
    if (!package.open(QIODevice::WriteOnly) || package.write("package") != 7) throw std::runtime_error("unwritable");
    package.close();
    if (script->asksLastCheckpoint && isCancelled()) throw ExportCancelledException();
    onProgress(1.0, "导出完成！");
    co_return outputPath;
  }

 private:
  std::shared_ptr<ScriptedExport> _script;
};

// The save dialog answers a path in the test's folder.
class ChosenExportPath : public PlatformExportHelper {
 public:
  explicit ChosenExportPath(QString path) : path(std::move(path)) {}
  // Records the suggestion, so an empty suggestedNames means that no save dialog was reached.
  QCoro::Task<std::optional<QString>> pickExportPath(QString suggestedFileName) override {
    suggestedNames << suggestedFileName;
    // A copy: the task takes what it returns.
    co_return QString(path);
  }
  QString path;
  QStringList suggestedNames;
};

class StudySetExportFlowTest : public HomeScreenFlowTest {
 protected:
  void SetUp() override {
    HomeScreenFlowTest::SetUp();
    helper = tk::Container::instance().put<PlatformExportHelper>(
        std::make_shared<ChosenExportPath>(QDir(dataDir.path()).filePath("期末复习.qv")));
    // The maker captures the script's pointer by value. A test may change the script's fields at
    // any time, but one that assigns a new script has to register a new maker, too.
    tk::Container::instance().put(std::make_shared<ExportManager::Maker>(ExportManager::Maker{
        [script = script](const QString& passphrase) {
          script->passphrases << passphrase;
          return std::make_unique<ScriptedExportManager>(script);
        }}));
    ASSERT_TRUE(run(controller->addStudySetAsync(set)));
  }
  void TearDown() override {
    tk::Container::instance().remove<ExportManager::Maker>(true);
    tk::Container::instance().remove<PlatformExportHelper>(true);
    HomeScreenFlowTest::TearDown();
  }
  QString chosenPath() const { return std::static_pointer_cast<ChosenExportPath>(helper)->path; }
  // Waits out 200 ms, as the lack of a notice can only be judged over time.
  bool noNewNotice() { return notices.noneNewWithin(200); }

  const StudySet set{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .name = "期末复习", .dir = "/x",
                     .ownerAccountId = StudySet::guestOwnerId};
  std::shared_ptr<ScriptedExport> script = std::make_shared<ScriptedExport>();
  std::shared_ptr<PlatformExportHelper> helper;
};

TEST_F(StudySetExportFlowTest, EveryEndingClosesTheDialogAndACancelLeavesNoFileOfItsOwn) {
  struct Case {
    const char* ending;
    bool cancel;
    bool asksCheckpointBeforeWriting;
    bool asksLastCheckpoint;
    bool fileThereBefore;
    bool succeeds;
    QByteArray fileAfter;
  };
  // In the second case the writer has already written when it notices the cancel, and the expected
  // empty content means the coordinator deletes the file. In the fourth it stops before opening,
  // so an earlier file of the same name must survive. Together they rule out both deleting on any
  // cancel and never deleting.
  const Case cases[] = {
      {"finished", false, true, true, false, true, "package"},
      {"cancel seen only after the file was written", true, false, true, false, false, {}},
      {"finished although cancelled", true, false, false, false, true, "package"},
      {"cancelled before writing over an earlier file", true, true, true, true, false, "earlier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    QFile::remove(chosenPath());
    if (c.fileThereBefore) {
      QFile earlier(chosenPath());
      ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
      earlier.write("earlier");
    }
    // A new script brings a closed gate and has to be followed by a new maker that captures it.
    script = std::make_shared<ScriptedExport>();
    script->asksCheckpointBeforeWriting = c.asksCheckpointBeforeWriting;
    script->asksLastCheckpoint = c.asksLastCheckpoint;
    tk::Container::instance().put(std::make_shared<ExportManager::Maker>(ExportManager::Maker{
        [script = script](const QString&) { return std::make_unique<ScriptedExportManager>(script); }}));

    // The task is held, not awaited, so that the dialog can be examined while the writer waits at
    // its gate. Cancel is pressed before the gate opens, so that the writer's next checkpoint
    // finds it.
    auto exporting = StudySetActionCoordinator().exportStudySetAsync(set);
    auto* dialog = dynamic_cast<StudySetProgressDialog*>(awaitDialog("正在导出学习集"));
    ASSERT_NE(dialog, nullptr);
    if (c.cancel) {
      auto* cancel = buttonLabelled(*dialog, "取消导出");
      QTest::mouseClick(cancel, Qt::LeftButton);
      EXPECT_FALSE(cancel->isEnabled()) << "pressed once only";
      EXPECT_EQ(dialog->stageText(), "正在取消导出...");
    }
    script->proceed.open();
    run(std::move(exporting));
    EXPECT_EQ(HomeDialog::top(), nullptr);
    if (c.succeeds) {
      awaitNotice("导出成功");
    } else {
      EXPECT_TRUE(noNewNotice()) << "a cancel ends quietly";
    }
    QFile after(chosenPath());
    // A missing file reads as empty here, the value the second case expects.
    EXPECT_EQ(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), c.fileAfter);
  }
}

TEST_F(StudySetExportFlowTest, TheDialogShowsTheWritersStageAndAFailureReachesTheCaller) {
  // Reaches the maker's copy as well, since both pointers share one script.
  script->fails = true;
  auto exporting = StudySetActionCoordinator("another-pass").exportStudySetAsync(set);
  auto* dialog = dynamic_cast<StudySetProgressDialog*>(awaitDialog("正在导出学习集"));
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->stageText() == "正在生成数据..."; }));
  EXPECT_EQ(dialog->shownPercent(), "5%");
  tk::test::saveShotsAtEachRatio(window, "export_dialog_light");
  AppTheme::apply(window, true);
  tk::test::saveShotsAtEachRatio(window, "export_dialog_dark");
  AppTheme::apply(window, false);
  script->proceed.open();
  // The failure is thrown on to the caller, but not before the dialog is closed.
  EXPECT_THROW(run(std::move(exporting)), std::runtime_error);
  EXPECT_EQ(HomeDialog::top(), nullptr);
  EXPECT_EQ(script->passphrases, QStringList{"another-pass"});
  EXPECT_EQ(script->exportedSets, QStringList{"期末复习"});
  const auto suggested = std::static_pointer_cast<ChosenExportPath>(helper)->suggestedNames;
  ASSERT_EQ(suggested.size(), 1);
  EXPECT_TRUE(QRegularExpression("^期末复习-\\d+-\\d\\d-\\d\\d-\\d\\d\\.qv$").match(suggested.front()).hasMatch())
      << suggested.front().toStdString();
}

TEST_F(StudySetExportFlowTest, WithoutAPackageWriterExportAndBackupSayTheyAreUnavailable) {
  // The services are looked up when an action is chosen, so removing the maker takes effect at
  // once. Both actions end in a notice, and the untouched suggestedNames shows that no path was
  // asked for.
  tk::Container::instance().remove<ExportManager::Maker>(true);
  run(StudySetActionCoordinator().exportStudySetAsync(set));
  awaitNotice("导出功能暂不可用");
  run(StudySetActionCoordinator().backupStudySetToCloudAsync(set));
  awaitNotice("云备份暂不可用");
  EXPECT_TRUE(std::static_pointer_cast<ChosenExportPath>(helper)->suggestedNames.isEmpty());
}

// The server's backups of one set, oldest first; uploads add the newest.
class ListedBackups : public StudySetCloudBackupService, public BackupApi {
 public:
  // Reports half the work, then stops at the gate. The new backup is appended on success alone, so
  // a refused upload leaves the list unchanged.
  QCoro::Task<StudySetBackupInfo> backupStudySetAsync(StudySet studySet, Progress onProgress) override {
    onProgress(0.5, "正在上传备份...");
    co_await uploadGate->passed();
    // The server refused without a message of its own.
    if (uploadFails) throw ApiRequestException(QString(), std::nullopt, 500);
    const StudySetBackupInfo uploaded{"new", studySet.id, studySet.name, 1, QDateTime::currentDateTimeUtc()};
    backups.push_back(uploaded);
    co_return uploaded;
  }
  QCoro::Task<std::vector<StudySetBackupInfo>> fetchBackupsByStudySetAsync(QString studySetId) override {
    std::vector<StudySetBackupInfo> listed;
    for (const auto& backup : backups) {
      if (backup.sourceStudySetId == studySetId) listed.push_back(backup);
    }
    co_return listed;
  }
  // Counts as imported just for an overwrite; a cancel, a copy or no answer gives false.
  QCoro::Task<bool> importBackupAsync(StudySetBackupInfo backup, ConflictResolver resolve,
                                      Progress onProgress) override {
    onProgress(0.4, "正在下载云备份");
    co_await uploadGate->passed();
    if (importFails) throw std::runtime_error("download refused");
    const auto resolution = co_await resolve(backup.sourceStudySetName);
    co_return resolution == ImportConflictResolution::overwrite;
  }
  QCoro::Task<std::vector<StudySetBackupInfo>> fetchStudySetBackupsAsync() override {
    if (listFails) throw std::runtime_error("list refused");
    co_return backups;
  }
  // The transfers are the service's, which these flows replace whole.
  QCoro::Task<StudySetBackupUploadToken> createUploadTokenAsync(QString, QString, QString, qint64) override {
    throw std::logic_error("not part of these flows");
    co_return {};
  }
  QCoro::Task<> uploadBackupFileAsync(QString, SendProgress, StudySetBackupUploadToken) override {
    throw std::logic_error("not part of these flows");
    co_return;
  }
  QCoro::Task<StudySetBackupInfo> commitBackupAsync(QString) override {
    throw std::logic_error("not part of these flows");
    co_return {};
  }
  QCoro::Task<StudySetBackupDownloadUrl> fetchDownloadUrlAsync(QString) override {
    throw std::logic_error("not part of these flows");
    co_return {};
  }
  // A gate for the id holds back that deletion alone, which lets a test choose the order in which
  // deletions end. The contains() check keeps operator[] from adding an empty entry, and deleted
  // lists the ids in order of completion, failures left out.
  QCoro::Task<> deleteBackupAsync(QString backupId) override {
    const auto gate = deleteGates.contains(backupId) ? deleteGates[backupId] : nullptr;
    if (gate) co_await gate->passed();
    if (deleteFails) throw std::runtime_error("delete refused");
    deleted << backupId;
    std::erase_if(backups, [&](const auto& b) { return b.backupId == backupId; });
    co_return;
  }

  std::vector<StudySetBackupInfo> backups;
  QStringList deleted;
  bool uploadFails = false;
  bool importFails = false;
  bool listFails = false;
  bool deleteFails = false;
  std::map<QString, std::shared_ptr<tk::test::Gate>> deleteGates;
  std::shared_ptr<tk::test::Gate> uploadGate = std::make_shared<tk::test::Gate>();
};

class StudySetCloudBackupFlowTest : public StudySetExportFlowTest {
 protected:
  void SetUp() override {
    StudySetExportFlowTest::SetUp();
    auto& container = tk::Container::instance();
    // The maker and the BackupApi entry share one ListedBackups object, so what the service
    // uploads is what the API lists. The pointer is captured by value: change the object's fields,
    // gates included, and do not assign a new cloud.
    container.put(std::make_shared<StudySetCloudBackupService::Maker>(StudySetCloudBackupService::Maker{
        [cloud = cloud](const QString&) -> std::unique_ptr<StudySetCloudBackupService> {
          return std::make_unique<ForwardedBackups>(cloud);
        }}));
    container.put<BackupApi>(cloud);
    auth = container.put(std::make_shared<AuthController>());
    auth->session.set(AccountSession{.accessToken = "token"});
    // Uploads and imports pass straight through unless a test puts in a closed gate.
    cloud->uploadGate->open();
  }
  void TearDown() override {
    auto& container = tk::Container::instance();
    container.remove<StudySetCloudBackupService::Maker>(true);
    container.remove<BackupApi>(true);
    container.remove<AuthController>(true);
    StudySetExportFlowTest::TearDown();
  }
  // A service made per call that works on the test's one server.
  class ForwardedBackups : public StudySetCloudBackupService {
   public:
    explicit ForwardedBackups(std::shared_ptr<ListedBackups> cloud) : _cloud(std::move(cloud)) {}
    // These methods are no coroutines themselves: they hand back the server's task, which works on
    // the ListedBackups object, so the forwarder may go before the task ends.
    QCoro::Task<StudySetBackupInfo> backupStudySetAsync(StudySet s, Progress p) override {
      return _cloud->backupStudySetAsync(std::move(s), std::move(p));
    }
    QCoro::Task<std::vector<StudySetBackupInfo>> fetchBackupsByStudySetAsync(QString id) override {
      return _cloud->fetchBackupsByStudySetAsync(std::move(id));
    }
    QCoro::Task<bool> importBackupAsync(StudySetBackupInfo b, ConflictResolver r, Progress p) override {
      return _cloud->importBackupAsync(std::move(b), std::move(r), std::move(p));
    }

   private:
    std::shared_ptr<ListedBackups> _cloud;
  };
  // Makes old0, old1 and so on, one day apart within a single month, hence oldest first and at
  // most 31 of them.
  void addOldBackups(int count) {
    for (int i = 0; i < count; ++i) {
      cloud->backups.push_back({QStringLiteral("old%1").arg(i), set.id, set.name, 1,
                                QDateTime(QDate(2025, 1, 1 + i), QTime(8, 0), Qt::UTC)});
    }
  }
  QStringList listedIds() const {
    QStringList ids;
    for (const auto& backup : cloud->backups) ids << backup.backupId;
    return ids;
  }

  std::shared_ptr<ListedBackups> cloud = std::make_shared<ListedBackups>();
  std::shared_ptr<AuthController> auth;
};

TEST_F(StudySetCloudBackupFlowTest, KeepingTheLatestThreeDeletesTheOldestInListOrderWhateverTheServersOrder) {
  addOldBackups(4);
  tk::detach(StudySetActionCoordinator().backupStudySetToCloudAsync(set));
  auto* strategy = awaitDialog("云备份已存在");
  ASSERT_NE(strategy, nullptr);
  QStringList texts;
  for (auto* label : strategy->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("“期末复习”当前已有 4 个云备份，请选择本次备份处理方式。")) << texts.join("|").toStdString();
  tk::test::saveShotsAtEachRatio(window, "backup_strategy_light");
  AppTheme::apply(window, true);
  tk::test::saveShotsAtEachRatio(window, "backup_strategy_dark");
  AppTheme::apply(window, false);
  clickAction(*strategy, "保留最近3个");
  awaitNotice("云备份上传成功");
  // Four old backups and the new one make five; keeping three deletes the first two, and the new
  // one counts among those kept.
  EXPECT_EQ(cloud->deleted, QStringList({"old0", "old1"}));
  EXPECT_EQ(listedIds(), QStringList({"old2", "old3", "new"}));
  EXPECT_EQ(HomeDialog::top(), nullptr);
}

TEST_F(StudySetCloudBackupFlowTest, TheStrategyIsAskedOnlyWhenBackupsExistAndAddingNewDeletesNothing) {
  // No backup yet: uploaded at once.
  run(StudySetActionCoordinator().backupStudySetToCloudAsync(set));
  awaitNotice("云备份上传成功");
  EXPECT_EQ(listedIds(), QStringList{"new"});

  addOldBackups(3);
  tk::detach(StudySetActionCoordinator().backupStudySetToCloudAsync(set));
  clickAction(*awaitDialog("云备份已存在"), "添加新备份");
  awaitNotice("云备份上传成功");
  // One from the first upload, three added, one more uploaded.
  EXPECT_EQ(cloud->backups.size(), 5u);

  // No choice: nothing uploaded, no notice.
  tk::detach(StudySetActionCoordinator().backupStudySetToCloudAsync(set));
  clickAction(*awaitDialog("云备份已存在"), "取消");
  EXPECT_TRUE(noNewNotice());
  EXPECT_EQ(cloud->backups.size(), 5u);
  EXPECT_TRUE(cloud->deleted.isEmpty());
}

TEST_F(StudySetCloudBackupFlowTest, AFailedUploadClosesItsDialogAndSaysSo) {
  cloud->uploadFails = true;
  // Swapped in before the flow starts, since the upload takes the gate when it gets there. The
  // dialog then stays at 50% until the gate opens.
  cloud->uploadGate = std::make_shared<tk::test::Gate>();
  tk::detach(StudySetActionCoordinator().backupStudySetToCloudAsync(set));
  auto* progress = dynamic_cast<StudySetProgressDialog*>(awaitDialog("正在备份到云端"));
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress->shownPercent() == "50%"; }));
  tk::test::saveShotsAtEachRatio(window, "backup_progress_light");
  cloud->uploadGate->open();
  // The server's exception has an empty message, so the notice falls back to its own text.
  awaitNotice("云备份上传失败");
  EXPECT_EQ(HomeDialog::top(), nullptr);
}

TEST_F(StudySetCloudBackupFlowTest, ASignedOutUserIsSentToTheLoginPageAndNothingHappensWithoutSigningIn) {
  auth->session.set(std::nullopt);
  tk::detach(StudySetActionCoordinator().backupStudySetToCloudAsync(set));
  awaitNotice("云备份需要先登录账号");
  ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->currentRouteName() == "/login"; }));
  // Leaving the login page still signed out ends the flow: no strategy dialog and no upload.
  navigator->pop();
  EXPECT_FALSE(QTest::qWaitFor([] { return HomeDialog::top() != nullptr; }, 200));
  EXPECT_TRUE(cloud->backups.empty());

  // Held, so that its result can be read after the login. The session is set before the page is
  // popped, since the flow goes on from there.
  auto importing = StudySetActionCoordinator().importStudySetBackupAsync(
      {}, [](QString) -> QCoro::Task<std::optional<ImportConflictResolution>> { co_return std::nullopt; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->currentRouteName() == "/login"; }));
  // Signed in on the login page: the import goes on.
  auth->session.set(AccountSession{.accessToken = "token"});
  navigator->pop();
  EXPECT_FALSE(run(std::move(importing))) << "the resolver answered none";
}

TEST_F(StudySetCloudBackupFlowTest, ABackupImportHandsOverItsResolverAndEndsInItsNotice) {
  QStringList asked;
  const auto overwrite = [&asked](QString name) -> QCoro::Task<std::optional<ImportConflictResolution>> {
    asked << name;
    co_return ImportConflictResolution::overwrite;
  };
  const StudySetBackupInfo backup{.backupId = "b1", .sourceStudySetId = set.id, .sourceStudySetName = "期末复习"};
  EXPECT_TRUE(run(StudySetActionCoordinator().importStudySetBackupAsync(backup, overwrite)));
  awaitNotice("云备份导入成功");
  EXPECT_EQ(asked, QStringList{"期末复习"});
  EXPECT_EQ(HomeDialog::top(), nullptr);

  // A failed download is told as a notice and a false result, unlike a failed export, which throws
  // on to its caller.
  cloud->importFails = true;
  EXPECT_FALSE(run(StudySetActionCoordinator().importStudySetBackupAsync(backup, overwrite)));
  awaitNotice("云备份下载失败");
  EXPECT_EQ(HomeDialog::top(), nullptr);
}

class StudySetSyncMenuTest : public StudySetCloudBackupFlowTest {
 protected:
  void SetUp() override {
    StudySetCloudBackupFlowTest::SetUp();
    // The fake notes each call as a verb and the set's id, which lets a test check the calls and
    // their order in one comparison.
    sync = tk::Container::instance().put<SyncController>(std::make_shared<FakeSyncController>());
  }
  void TearDown() override {
    tk::Container::instance().remove<SyncController>(true);
    StudySetCloudBackupFlowTest::TearDown();
  }
  QStringList syncActions() const { return std::static_pointer_cast<FakeSyncController>(sync)->actions; }
  // Detached, as several entries stop at a question. The key is a string literal in these tests
  // and so outlives the flow.
  void select(const char* key) {
    tk::detach(StudySetActionMenu::handleSelectionAsync(StudySetActionCoordinator(), set, key));
  }

  std::shared_ptr<SyncController> sync;
};

TEST_F(StudySetSyncMenuTest, SyncEntriesNeedASignedInUserAndASyncController) {
  EXPECT_TRUE(StudySetActionMenu::syncStateOf(set).has_value());
  auth->session.set(std::nullopt);
  EXPECT_FALSE(StudySetActionMenu::syncStateOf(set).has_value());
  // Signed in again first, so that the last check depends on the missing controller.
  auth->session.set(AccountSession{});
  tk::Container::instance().remove<SyncController>(true);
  EXPECT_FALSE(StudySetActionMenu::syncStateOf(set).has_value());
}

TEST_F(StudySetSyncMenuTest, SyncEntriesRunTheirControllerActionsAndAskBeforeLeavingTheCloudCopy) {
  for (const char* key : {"enableSync", "pauseSync", "resumeSync"}) select(key);
  ASSERT_TRUE(QTest::qWaitFor([&] { return syncActions().size() == 3; }));

  // Dismissed, then confirmed.
  select("disableSync");
  // A dismissed question adds no action, so the count reaches 4 with the confirmation and not 5.
  // Later, putting off the cloud question adds none either.
  awaitDialog("关闭本机同步？")->close(std::nullopt);
  select("disableSync");
  clickAction(*awaitDialog("关闭本机同步？"), "关闭本机同步");
  ASSERT_TRUE(QTest::qWaitFor([&] { return syncActions().size() == 4; }));

  select("resolveCloudDeleted");
  clickAction(*awaitDialog("云端学习集已被删除"), "稍后处理");
  select("resolveCloudDeleted");
  auto* resolution = awaitDialog("云端学习集已被删除");
  for (auto* text : resolution->findChildren<QLabel*>()) {
    // A label cut short is no error to Qt, so its height is compared with what the text needs at
    // the width it was given.
    if (text->wordWrap()) EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "wrapped text is not cut";
  }
  tk::test::saveShotsAtEachRatio(window, "cloud_deleted_light");
  AppTheme::apply(window, true);
  tk::test::saveShotsAtEachRatio(window, "cloud_deleted_dark");
  AppTheme::apply(window, false);
  clickAction(*resolution, "保留为本机");
  ASSERT_TRUE(QTest::qWaitFor([&] { return syncActions().size() == 5; }));
  const QString id = set.id;
  EXPECT_EQ(syncActions(), QStringList({"enable " + id, "pause " + id, "resume " + id, "disableDevice " + id,
                                        "keepLocal " + id}));
}

TEST_F(StudySetSyncMenuTest, DeletingTheLocalCopyEndsTheSyncRelationFirstAndAsksForTheSetsPassword) {
  ASSERT_TRUE(run(controller->enableStudySetProtectionAsync(set.id, "secret")));
  select("resolveCloudDeleted");
  clickAction(*awaitDialog("云端学习集已被删除"), "同步删除本机");
  auto* prompt = awaitDialog("学习集已加密");
  prompt->findChild<QLineEdit*>()->setText("secret");
  clickAction(*prompt, "验证");
  clickAction(*awaitDialog("同步删除本机副本？"), "确认删除本机");
  awaitNotice("已同步删除本机副本");
  // Ending the sync relation is recorded under the same action as keeping the local copy; the
  // deletion itself leaves no entry.
  EXPECT_EQ(syncActions(), QStringList{"keepLocal " + set.id});
  EXPECT_TRUE(query("SELECT id FROM StudySets").empty());
}

TEST_F(StudySetSyncMenuTest, ARenamedSetIsHandedToSyncAQuietFailureAsideAndOpeningPullsFirst) {
  auto& fake = static_cast<FakeSyncController&>(*sync);
  for (const bool fails : {false, true}) {
    fake.pushFails = fails;
    tk::test::CapturedMessages log;
    const QString name = fails ? "期中复习" : "期末总复习";
    // The argument still carries the old name on both passes; the new one has to come from the
    // rename.
    tk::detach(StudySetActionCoordinator().renameStudySetAsync(set));
    auto* rename = awaitDialog("重命名学习集");
    rename->findChild<QLineEdit*>()->setText(name);
    clickAction(*rename, "保存");
    awaitNotice("学习集名称已更新");
    if (fails) {
      // A failed push is logged and no more: the notice of success has already been shown in this
      // pass as well.
      EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("学习集元信息后台同步失败，不影响本地操作：offline"); }));
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return fake.pushed.size() == 1; }));
      EXPECT_EQ(fake.pushed.front().name, name) << "the row as stored after the rename";
    }
  }
  tk::detach(StudySetActionCoordinator().openStudySetAsync(set));
  EXPECT_TRUE(QTest::qWaitFor([&] { return syncActions().contains("pull " + set.id); }));
}

// A package reader that reports, waits for the test, then fails or asks
// about the set that exists here and imports unless told to cancel.
struct ScriptedImport {
  tk::test::Gate proceed;
  bool raises = false;
  QStringList passphrases;
  QStringList files;
  std::vector<StudySetPackageImporter::Options> options;
  std::vector<std::optional<ImportConflictResolution>> answers;
};

class ScriptedPackageImporter : public StudySetPackageImporter {
 public:
  explicit ScriptedPackageImporter(std::shared_ptr<ScriptedImport> script) : _script(std::move(script)) {}
  // Reports 40% and waits, then asks the confirm callback. The answer is recorded before it is
  // judged, so a test can tell a cancel from a question left unanswered, though both return false.
  // The script is copied into the coroutine for the same reason as in the export.
  QCoro::Task<bool> importProject(QString packageFile, Options options) override {
    const auto script = _script;
    script->files << packageFile;
    script->options.push_back(options);
    options.onProgress(0.4, "正在导入学习集数据");
    co_await script->proceed.passed();
    if (script->raises) throw std::runtime_error("package unreadable");
    const auto answer = co_await options.confirm("期末复习");
    script->answers.push_back(answer);
    co_return answer == ImportConflictResolution::importAsCopy || answer == ImportConflictResolution::overwrite;
  }

 private:
  std::shared_ptr<ScriptedImport> _script;
};

// The file dialog answers what the test chose.
class ChosenFile : public HomeFilePicker {
 public:
  QCoro::Task<std::optional<QString>> pickOneFileAsync(QString title, QString nameFilter) override {
    asked << title + " " + nameFilter;
    // Answers with a copy, so the choice stays in place for the next pick.
    co_return std::optional<QString>(answer);
  }
  std::optional<QString> answer;
  QStringList asked;
};

void writeZip(const QString& path, const char* entryName) {
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  // libzip reads the buffer when the archive is closed, so the content is static, and the last
  // argument 0 of the source tells the library not to free it. The size leaves out the terminating
  // zero: two bytes, {}.
  static const char content[] = "{}";
  zip_source_t* source = zip_source_buffer(archive, content, sizeof content - 1, 0);
  ASSERT_GE(zip_file_add(archive, entryName, source, 0), 0);
  ASSERT_EQ(zip_close(archive), 0);
}

// The list tab of an app whose package passphrase is set in the
// environment, with a package in the test's folder.
class StudySetPackageImportFlowTest : public HomeScreenFlowTest {
 protected:
  static constexpr const char* passphraseVariable = "VORAZO_PACKAGE_PASSPHRASE";
  void SetUp() override {
    passphraseBefore = qgetenv(passphraseVariable);
    // qgetenv gives an empty value both for an unset variable and for one set to nothing; the flag
    // tells them apart, so that TearDown can restore either.
    hadPassphrase = qEnvironmentVariableIsSet(passphraseVariable);
    // Set before the controller and the views are built, so that no early reader sees the old
    // value.
    qputenv(passphraseVariable, passphrase.toUtf8());
    HomeScreenFlowTest::SetUp();
    auto& container = tk::Container::instance();
    container.put<HomeFilePicker>(picker);
    putImporterMaker();
    ASSERT_NO_FATAL_FAILURE(writeZip(package, "manifest.json"));
    picker->answer = package;
  }
  void TearDown() override {
    auto& container = tk::Container::instance();
    container.remove<StudySetPackageImporter::Maker>(true);
    container.remove<HomeFilePicker>(true);
    HomeScreenFlowTest::TearDown();
    if (hadPassphrase) {
      qputenv(passphraseVariable, passphraseBefore);
    } else {
      qunsetenv(passphraseVariable);
    }
  }
  // Captures the fixture and reads script when an importer is made. A test can therefore assign a
  // new script without registering the maker again, unlike in the export tests.
  void putImporterMaker() {
    tk::Container::instance().put(std::make_shared<StudySetPackageImporter::Maker>(
        StudySetPackageImporter::Maker{[this](const QString& passphrase) {
          script->passphrases << passphrase;
          return std::make_shared<ScriptedPackageImporter>(script);
        }}));
  }
  // The create tile, then the sheet's import row.
  void startImport() {
    clickItem(0, false);
    awaitDialog("新建");
    chooseRow("导入学习集");
  }
  StudySetProgressDialog* awaitProgressAt40() {
    auto* progress = dynamic_cast<StudySetProgressDialog*>(awaitDialog("正在导入学习集"));
    // ASSERT macros return without a value and cannot be used in a function with a result, hence
    // the expectation and the separate return.
    EXPECT_NE(progress, nullptr);
    if (!progress) return nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress->shownPercent() == "40%"; }));
    EXPECT_EQ(progress->stageText(), "正在导入学习集数据");
    return progress;
  }
  bool noNewNotice() { return notices.noneNewWithin(300); }
  bool allDialogsClosed() {
    return QTest::qWaitFor([] { return HomeDialog::top() == nullptr; });
  }

  const QString passphrase = "island-pass-27";
  const QString package = QDir(dataDir.path()).filePath("期末复习.qv");
  std::shared_ptr<ChosenFile> picker = std::make_shared<ChosenFile>();
  std::shared_ptr<ScriptedImport> script = std::make_shared<ScriptedImport>();
  QByteArray passphraseBefore;
  bool hadPassphrase = false;
};

TEST_F(StudySetPackageImportFlowTest, TheConflictQuestionOverTheProgressDecidesTheImportAndEveryEndingClosesBoth) {
  struct Case {
    const char* choice;  // none: a tap outside the question
    std::optional<ImportConflictResolution> answer;
    bool imported;
  };
  const Case cases[] = {
      {"覆盖现有", ImportConflictResolution::overwrite, true},
      {"另存为副本", ImportConflictResolution::importAsCopy, true},
      {"取消", ImportConflictResolution::cancel, false},
      {nullptr, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice ? c.choice : "tap outside");
    // Brings a closed gate and empty records, so the counts of one below hold per case.
    script = std::make_shared<ScriptedImport>();
    startImport();
    auto* progress = awaitProgressAt40();
    ASSERT_NE(progress, nullptr);
    script->proceed.open();
    auto* question = awaitDialog("项目 \"期末复习\" 已存在");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(progress->isVisible()) << "the progress stays open beneath";
    // The address comparison holds for the first case alone, so the pictures are taken once.
    if (&c == cases) {
      tk::test::saveShotsAtEachRatio(window, "package_conflict_light");
      AppTheme::apply(window, true);
      tk::test::saveShotsAtEachRatio(window, "package_conflict_dark");
      AppTheme::apply(window, false);
    }
    if (c.choice) {
      clickAction(*question, c.choice);
    } else {
      question->close(std::nullopt);
    }
    if (c.imported) {
      awaitNotice("导入成功");
    } else {
      EXPECT_TRUE(noNewNotice()) << "a cancel ends quietly";
    }
    EXPECT_TRUE(allDialogsClosed());
    ASSERT_EQ(script->answers.size(), 1u);
    // The cancel row and the tap outside arrive as different answers, cancel and none, though
    // neither imports.
    EXPECT_EQ(script->answers.front(), c.answer);
    EXPECT_EQ(script->files, QStringList{package});
    EXPECT_EQ(script->passphrases, QStringList{passphrase});
    ASSERT_EQ(script->options.size(), 1u);
    const auto& options = script->options.front();
    EXPECT_TRUE(options.refreshStudySets && options.showFailureMessage && !options.generateNewStudySetId);
  }
  EXPECT_EQ(picker->asked.size(), 4);
  EXPECT_EQ(picker->asked.front(), "选择岚屿学册学习集 岚屿学册学习集 (*.qv *.QV)");
  EXPECT_FALSE(messages.contains(passphrase)) << "the passphrase is never written to the log";
}

TEST_F(StudySetPackageImportFlowTest, ARaisedImportErrorClosesTheProgressAndReachesTheMenusCaller) {
  // Must be in place before the import starts. The failure is neither turned into a notice nor
  // lost: it comes out named after the create menu that started the flow.
  tk::test::CapturedErrors errors;
  script->raises = true;
  startImport();
  auto* progress = awaitProgressAt40();
  ASSERT_NE(progress, nullptr);
  tk::test::saveShotsAtEachRatio(window, "package_import_progress_light");
  AppTheme::apply(window, true);
  tk::test::saveShotsAtEachRatio(window, "package_import_progress_dark");
  AppTheme::apply(window, false);
  script->proceed.open();
  EXPECT_TRUE(allDialogsClosed());
  EXPECT_TRUE(QTest::qWaitFor([&] { return errors.messages == QStringList{"the create menu: package unreadable"}; }))
      << errors.messages.join("|").toStdString();
  EXPECT_TRUE(noNewNotice()) << "no success notice";
}

TEST_F(StudySetPackageImportFlowTest, OnlyAPickedPackageIsImportedAndEveryOtherPickSaysWhy) {
  const QString folderManifest = QDir(dataDir.path()).filePath("folder.qv");
  // The manifest counts at the top level of the archive alone; under data/ the same file makes the
  // package unsupported.
  ASSERT_NO_FATAL_FAILURE(writeZip(folderManifest, "data/manifest.json"));
  const QString plain = QDir(dataDir.path()).filePath("plain.qv");
  QFile text(plain);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not an archive");
  text.close();
  struct Case {
    const char* pick;
    std::optional<QString> answer;
    QString notice;  // empty: none
    Match match;
  };
  // No answer means the user closed the file dialog and passes without a word, whereas an empty
  // path is an error. For the plain file just the start of the notice is compared and the rest is
  // left open.
  const Case cases[] = {
      {"nothing chosen", std::nullopt, {}, Match::whole},
      {"an empty path", QString(""), "选择文件失败：系统未返回可读取的学习集文件路径", Match::whole},
      {"manifest only in a folder", folderManifest, "不支持的文件", Match::whole},
      {"no archive", plain, "选择文件失败：", Match::start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pick);
    picker->answer = c.answer;
    startImport();
    if (c.notice.isEmpty()) {
      EXPECT_TRUE(noNewNotice());
    } else {
      awaitNotice(c.notice, c.match);
    }
    EXPECT_TRUE(allDialogsClosed());
  }
  // The log line has an ASCII colon where the notice has a full-width one.
  EXPECT_TRUE(messages.contains("选择文件失败: 系统未返回可读取的学习集文件路径"));
  EXPECT_TRUE(script->passphrases.isEmpty()) << "no importer made";

  tk::Container::instance().remove<StudySetPackageImporter::Maker>(true);
  picker->asked.clear();
  picker->answer = package;
  startImport();
  awaitNotice("导入学习集暂不可用");
  EXPECT_TRUE(picker->asked.isEmpty()) << "nothing to pick for";
  putImporterMaker();
}

}  // namespace

// The cloud backup space over the same server.
class CloudBackupSpaceDialogTest : public StudySetCloudBackupFlowTest {
 protected:
  CloudBackupSpaceDialog* openSpace() {
    // Deletions are reported through the callback, which is counted here.
    tk::detach(CloudBackupSpaceDialog::openAsync(StudySetActionCoordinator(), [this] { ++deletionsTold; }));
    return dynamic_cast<CloudBackupSpaceDialog*>(awaitDialog("云备份空间"));
  }
  // Reads the ids from the rows' backupId property in the order of the child widgets, so comparing
  // the list checks both content and order.
  static QStringList rowIds(CloudBackupSpaceDialog& dialog) {
    QStringList ids;
    for (auto* row : childWidgets<CloudSpaceListCard>(*dialog.content())) {
      ids << row->property("backupId").toString();
    }
    return ids;
  }
  static QString stateTitle(CloudBackupSpaceDialog& dialog) {
    auto* title = dialog.content()->findChild<QLabel*>("cloudSpaceStateTitle");
    return title ? title->text() : QString();
  }
  static void clickRowAction(CloudBackupSpaceDialog& dialog, const QString& backupId, const QString& label) {
    // Returns with the click, since the click may rebuild the rows being walked.
    for (auto* row : childWidgets<CloudSpaceListCard>(*dialog.content())) {
      if (row->property("backupId") == backupId) return QTest::mouseClick(buttonLabelled(*row, label), Qt::LeftButton);
    }
    ADD_FAILURE() << "no row " << backupId.toStdString();
  }
  // Goes back to the light theme at the end, so later pictures start from the same state.
  void shoot(const QString& name) {
    for (const bool dark : {false, true}) {
      AppTheme::apply(window, dark);
      tk::test::saveShotsAtEachRatio(window, name + (dark ? "_dark" : "_light"));
    }
    AppTheme::apply(window, false);
  }

  int deletionsTold = 0;
};

TEST_F(CloudBackupSpaceDialogTest, ListsEveryBackupAndDeletesOnlyWhatIsConfirmed) {
  addOldBackups(2);
  // Belongs to another set, which shows that the space is not limited to one set's backups. Its
  // blank name leads to the "?" label, 2048 bytes read 2.0 KB, and its time is local, so it
  // appears unshifted as 04:05.
  cloud->backups.push_back({"blank", "other", "  ", 2048, QDateTime(QDate(2026, 2, 3), QTime(4, 5))});
  auto* dialog = openSpace();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(rowIds(*dialog), QStringList({"old0", "old1", "blank"}));
  QStringList texts;
  for (auto* label : dialog->content()->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("?")) << texts.join("|").toStdString();
  EXPECT_TRUE(texts.contains("备份时间：2026-02-03 04:05"));
  EXPECT_TRUE(texts.contains("2.0 KB"));
  shoot("cloud_backup_space");

  clickRowAction(*dialog, "old0", "删除云备份");
  clickAction(*awaitDialog("删除云备份"), "取消");
  EXPECT_TRUE(cloud->deleted.isEmpty());
  EXPECT_EQ(deletionsTold, 0);
  clickRowAction(*dialog, "old0", "删除云备份");
  clickAction(*awaitDialog("删除云备份"), "删除");
  awaitNotice("云备份已删除");
  EXPECT_EQ(rowIds(*dialog), QStringList({"old1", "blank"}));
  EXPECT_EQ(deletionsTold, 1) << "the tab refreshes its cloud list";
  EXPECT_TRUE(CloudSpaceDialogGuard::isHeld());
  QTest::mouseClick(dialog->findChild<QPushButton*>("cloudSpaceClose"), Qt::LeftButton);
  // The guard is held while the dialog is open; its release may come a little after the click,
  // hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([] { return !CloudSpaceDialogGuard::isHeld(); }));
}

TEST_F(CloudBackupSpaceDialogTest, DeletionsOfTwoBackupsRemoveTheirOwnRowsInWhateverOrderTheyEnd) {
  addOldBackups(3);
  // Both deletions are under way at once. Opening old1 first removes the second row while the
  // first still waits, so a row has to be found by its id when its deletion ends, not by the place
  // it had when clicked.
  for (const char* id : {"old0", "old1"}) cloud->deleteGates[id] = std::make_shared<tk::test::Gate>();
  auto* dialog = openSpace();
  ASSERT_NE(dialog, nullptr);
  for (const char* id : {"old0", "old1"}) {
    clickRowAction(*dialog, id, "删除云备份");
    clickAction(*awaitDialog("删除云备份"), "删除");
  }
  cloud->deleteGates["old1"]->open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowIds(*dialog) == QStringList({"old0", "old2"}); }));
  cloud->deleteGates["old0"]->open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowIds(*dialog) == QStringList({"old2"}); }));
  EXPECT_EQ(cloud->deleted, QStringList({"old1", "old0"}));
}

TEST_F(CloudBackupSpaceDialogTest, TheEmptyAndFailedStatesAndAFailedDeletion) {
  auto* dialog = openSpace();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(stateTitle(*dialog), "云备份空间为空");
  shoot("cloud_backup_space_empty");
  // A failed refresh keeps the rows it has.
  addOldBackups(1);
  // The first refresh brings the row in; the second fails and must leave it. The failure title
  // appears further down, where the new dialog has no rows to keep.
  run(dialog->refreshBackupsAsync());
  cloud->listFails = true;
  run(dialog->refreshBackupsAsync());
  EXPECT_EQ(rowIds(*dialog), QStringList{"old0"});
  cloud->deleteFails = true;
  clickRowAction(*dialog, "old0", "删除云备份");
  clickAction(*awaitDialog("删除云备份"), "删除");
  awaitNotice("云备份删除失败");
  EXPECT_EQ(rowIds(*dialog), QStringList{"old0"});
  cloud->backups.clear();
  cloud->listFails = true;
  dialog->close(std::nullopt);
  // A new dialog is opened after the guard is free again.
  ASSERT_TRUE(QTest::qWaitFor([] { return !CloudSpaceDialogGuard::isHeld(); }));
  dialog = openSpace();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(stateTitle(*dialog), "云备份列表刷新失败");
}

TEST_F(CloudBackupSpaceDialogTest, TheConflictDialogAnswersAndACancelLeavesTheListAsItIs) {
  addOldBackups(1);
  auto* dialog = openSpace();
  ASSERT_NE(dialog, nullptr);
  clickRowAction(*dialog, "old0", "导入到本机");
  auto* conflict = awaitDialog("项目 \"期末复习\" 已存在");
  ASSERT_NE(conflict, nullptr);
  shoot("cloud_backup_conflict");
  clickAction(*conflict, "取消");
  // The row's actions come back once the import has ended.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    // Rows are looked up afresh at each poll, as the list may have been rebuilt meanwhile.
    const auto rows = childWidgets<CloudSpaceListCard>(*dialog->content());
    return !rows.empty() && rows.front()->findChild<QPushButton*>("cloudBackupImport")->isEnabled();
  }));
  EXPECT_EQ(rowIds(*dialog), QStringList{"old0"});
  // Still the fixture's one set, so the cancel added no copy.
  EXPECT_EQ(controller->studySets.value().size(), 1u);
}

TEST_F(CloudBackupSpaceDialogTest, SignedOutTheSpaceSendsToTheLoginPage) {
  auth->session.set(std::nullopt);
  tk::detach(CloudBackupSpaceDialog::openAsync(StudySetActionCoordinator()));
  awaitNotice("云备份空间需要先登录账号");
  ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->currentRouteName() == "/login"; }));
  // Being turned away must not leave the guard held.
  EXPECT_FALSE(CloudSpaceDialogGuard::isHeld());
}

TEST(CloudSpaceBytesTest, EachRangeHasItsUnit) {
  // The unit is chosen from the byte count before rounding: 1048575 is one below a megabyte, stays
  // in KB and rounds up to 1024.0. Negative sizes are shown as plain bytes.
  const std::pair<qint64, const char*> cases[] = {{-5, "-5 B"},         {0, "0 B"},           {1023, "1023 B"},
                                                  {1024, "1.0 KB"},     {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
                                                  {1073741824, "1.0 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatCloudSpaceBytes(bytes), text) << bytes;
}
