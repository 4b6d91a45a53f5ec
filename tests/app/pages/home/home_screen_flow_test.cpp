#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include "app/database/repos_test_fixture.h"
#include "controllers/study_controller.h"
#include "pages/home/create_study_set_dialog.h"
#include "pages/home/home_dialog.h"
#include "pages/home/home_popover_row.h"
#include "pages/home/home_sort_menu_button.h"
#include "pages/home/home_toast.h"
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
#include "routers/app_navigator.h"
#include "services/study_set_access_grants.h"
#include "utils/study_set_detail_access_args.h"
#include "support/scoped_preferences.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "toolkit/ui/overlay_host.h"

namespace {

using tk::test::run;

QStringList namesOf(const std::vector<StudySet>& sets) {
  QStringList names;
  for (const auto& set : sets) names << set.name;
  return names;
}

// A window like the app's: the root navigator under an overlay host, with
// the study list and the trash side by side.
class HomeScreenFlowTest : public ReposTest {
 protected:
  void SetUp() override {
    controller = tk::Container::instance().put(std::make_shared<StudyController>(), true);
    run(controller->waitForInitialLoadAsync());
    host = new tk::OverlayHost(window);
    const auto blank = [](const tk::RouteSettings& route) {
      if (route.name == "/study/detail") openedWith = std::any_cast<StudySetDetailAccessArgs>(route.arguments);
      return new QWidget;
    };
    navigator = new tk::Navigator({{"/", blank, nullptr}, {"/study/detail", blank, nullptr}}, navigatorContainer,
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
    AppNavigator::setRootNavigator(nullptr);
    tk::Container::instance().remove<StudyController>(true);
  }

  // The dialog on top once it is shown.
  HomeDialog* awaitDialog(const QString& title) {
    HomeDialog* dialog = nullptr;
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
  static void clickAction(HomeDialog& dialog, const QString& label) {
    for (auto* button : dialog.actions()) {
      if (button->text() == label) return QTest::mouseClick(button, Qt::LeftButton);
    }
    ADD_FAILURE() << "no action " << label.toStdString();
  }
  void chooseRow(const QString& label) {
    HomePopoverRow* row = nullptr;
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
  void clickItem(int item, bool footer) {
    auto* collection = study->collection();
    const QRect box = collection->itemRect(item);
    const QPoint at = footer ? QPoint(box.center().x(), box.bottom() - 10) : box.center();
    QTest::mouseClick(collection->viewport(), Qt::LeftButton, {}, at);
  }
  // A toast shown since the last one awaited.
  void awaitToast(const QString& message) {
    EXPECT_TRUE(QTest::qWaitFor([&] {
      auto* toast = HomeToast::current();
      return toast && toast != lastToast.data() && toast->message() == message;
    })) << message.toStdString();
    lastToast = HomeToast::current();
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
  tk::Container navigatorContainer;
  QWidget window;
  tk::OverlayHost* host = nullptr;
  tk::Navigator* navigator = nullptr;
  StudyView* study = nullptr;
  TrashView* trash = nullptr;
  QPointer<HomeToast> lastToast;
  static inline std::optional<StudySetDetailAccessArgs> openedWith;
};

TEST_F(HomeScreenFlowTest, ASetMadeInTheCreateDialogIsRenamedTrashedAndRestored) {
  EXPECT_EQ(shownSets(), QStringList());
  ASSERT_TRUE(trash->emptyText()->isVisible());

  auto* create = openCreateDialog();
  ASSERT_NE(create, nullptr);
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
    awaitToast("学习集名称已更新");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownSets() == QStringList{name}; }));
  }

  // To the trash and back.
  clickItem(1, true);
  chooseRow("移到回收站");
  awaitToast("已移入回收站，30 天后自动删除");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownSets().isEmpty() && trash->rows().size() == 1; }));
  EXPECT_FALSE(trash->emptyText()->isVisible());
  EXPECT_TRUE(trash->rows().front()->trashTimeText().startsWith("删除时间："));
  EXPECT_EQ(trash->rows().front()->countdownText(), "30 天后自动删除");

  QTest::mouseClick(trash->rows().front()->restoreButton(), Qt::LeftButton);
  awaitToast("已恢复到学习列表");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownSets() == QStringList{"考研数学"} && trash->rows().empty(); }));
  EXPECT_TRUE(query("SELECT trashedAt FROM StudySets").front()["trashedAt"].is_null());
}

TEST_F(HomeScreenFlowTest, ALockedSetAsksForItsPasswordBeforeItIsTrashed) {
  const StudySet set{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .name = "日记", .dir = "/x",
                     .ownerAccountId = StudySet::guestOwnerId};
  ASSERT_TRUE(run(controller->addStudySetAsync(set)));
  ASSERT_TRUE(run(controller->enableStudySetProtectionAsync(set.id, "secret")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownSets() == QStringList{"日记"}; }));

  for (const QString& password : {QStringLiteral("wrong"), QStringLiteral("secret")}) {
    clickItem(1, true);
    chooseRow("移到回收站");
    auto* prompt = awaitDialog("学习集已加密");
    prompt->findChild<QLineEdit*>()->setText(password);
    clickAction(*prompt, "验证");
    if (password == "wrong") {
      awaitToast("密码错误");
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
  openedWith.reset();

  clickItem(1, false);
  auto* prompt = awaitDialog("学习集已加密");
  prompt->findChild<QLineEdit*>()->setText("secret");
  clickAction(*prompt, "验证");
  ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->currentRouteName() == "/study/detail"; }));
  ASSERT_TRUE(openedWith);
  EXPECT_EQ(openedWith->studySet.id, set.id);
  EXPECT_TRUE(openedWith->passwordVerified);
  EXPECT_TRUE(StudySetAccessGrants::instance().isGranted(set.id));
}

TEST_F(HomeScreenFlowTest, AFailedCreationKeepsTheDialogWithAnErrorAndLeavesNoFolder) {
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

  tk::detach(coordinator.deleteLocalAfterCloudDeletedAsync(set));
  awaitDialog("学习集已加密")->close(std::nullopt);
  EXPECT_FALSE(QTest::qWaitFor([] { return HomeDialog::top() != nullptr; }, 300));
  EXPECT_EQ(shownSets(), QStringList{"日记"});

  tk::detach(coordinator.deleteLocalAfterCloudDeletedAsync(set));
  auto* prompt = awaitDialog("学习集已加密");
  prompt->findChild<QLineEdit*>()->setText("secret");
  clickAction(*prompt, "验证");
  clickAction(*awaitDialog("同步删除本机副本？"), "确认删除本机");
  awaitToast("已同步删除本机副本");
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
  sort->setSelected(StudySetSortOption::nameAsc);
  QTest::mouseClick(sort, Qt::LeftButton);
  chooseRow("名称（A-Z）");
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->sortOption.value() == StudySetSortOption::nameAsc; }));

  QTest::mouseClick(sort, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sort->openMenu() != nullptr; }));
  QTest::mouseClick(study->collection()->viewport(), Qt::LeftButton, {}, QPoint(600, 300));
  EXPECT_TRUE(QTest::qWaitFor([&] { return sort->openMenu() == nullptr; }));
  EXPECT_EQ(controller->sortOption.value(), StudySetSortOption::nameAsc);
}

// The dialog's picture at each ratio, for looking at.
void saveShots(QWidget& window, const QString& name) {
  const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR");
  if (directory.isEmpty()) return;
  // Rows added to a shown list appear on the next turn of the loop.
  QTest::qWait(50);
  for (const int dpr : {1, 2}) {
    QImage image(window.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    window.render(&image);
    image.save(QDir(directory).filePath(QStringLiteral("%1_dpr%2.png").arg(name).arg(dpr)));
  }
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
    ASSERT_EQ(tags->visibleTags().size(), 2u);
    EXPECT_EQ(tags->visibleTags()[1].colorValue, TagSelectionDialog::unknownTagColor) << "a name the library lacks";
    saveShots(window, dark ? "tag_selection_dark" : "tag_selection_light");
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

  tags->setQuery("物");
  QTest::mouseClick(buttonLabelled(*tags, "新建标签"), Qt::LeftButton);
  auto* create = dynamic_cast<CreateTagDialog*>(awaitDialog("新建标签"));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->chosenColor(), controller->tagColorPalette()[2]);
  clickAction(*create, "创建");
  awaitToast("请输入标签名称");
  create->nameField()->setText(" 物理 ");
  EXPECT_EQ(create->counterText(), "4/60");
  run(create->tapColorAsync(0));
  EXPECT_EQ(create->chosenColor(), controller->tagColorPalette()[0]);
  saveShots(window, "tag_create_light");
  clickAction(*create, "创建");
  ASSERT_TRUE(QTest::qWaitFor([&] { return HomeDialog::top() == tags && !tags->selection().isEmpty(); }));
  EXPECT_EQ(tags->selection(), QStringList{"物理"});
  EXPECT_EQ(tags->visibleTags().size(), 2u) << "the query was cleared";
  clickAction(*tags, "完成");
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
  for (const Swipe& swipe : std::vector<Swipe>{{-30, std::nullopt, 0}, {-50, std::nullopt, -88}, {-20, -400, -88},
                                                {-80, -50, 0}}) {
    EXPECT_EQ(TagSelectionListItem::settledOffset(swipe.offset, swipe.velocity), swipe.settled) << swipe.offset;
  }
  const std::vector<StudyTagDefinition> library{{"Alpha", 1}, {"beta", 2}};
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
  run(dialog->dropRowAsync(2, 0));
  QStringList names;
  for (const auto& tag : controller->tagDefinitions.value()) names << tag.name;
  EXPECT_EQ(names, QStringList({"ad", "ab", "x", "ac", "y"}));
  run(dialog->dropRowAsync(0, 3));
  names.clear();
  for (const auto& tag : controller->tagDefinitions.value()) names << tag.name;
  EXPECT_EQ(names, QStringList({"ab", "x", "ac", "ad", "y"})) << "dropped at the end: after the last visible tag";
  delete dialog;
}

}  // namespace
