/*
 * Drives the sync and backup tab, and the cloud space dialog it opens, against a fake sync
 * controller. Each test puts cloud copies, settings or scripted coroutines into the fake, mounts
 * the tab in a window, clicks real buttons, and then reads the labels shown and the calls the fake
 * recorded. Controllers are shared through the global container, so the fixture registers them
 * before the tab is built. Gates hold a refresh or a download half way, which lets a test look at
 * the state in between.
 */
#include "pages/home/sync_backup_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include "app/database/repos_test_fixture.h"
#include "controllers/auth_controller.h"
#include "pages/home/cloud_space/cloud_space_dialog_guard.h"
#include "pages/home/cloud_space/cloud_space_list_card.h"
#include "pages/home/cloud_space/cloud_sync_space_dialog.h"
#include "pages/home/cloud_space/sync_backup_action_card.h"
#include "pages/home/sidebar_controller.h"
#include "pages/home/study_set_progress_dialog.h"
#include "support/child_widgets.h"
#include "support/fake_sync_controller.h"
#include "support/gate.h"
#include "support/home_window.h"
#include "support/screenshot.h"
#include "support/shown_notices.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"

namespace {

CloudStudySet cloudCopy(const QString& id, const QString& name, qint64 bytes,
                   CloudStudySetBindingStatus binding = CloudStudySetBindingStatus::none, bool deleted = false) {
  CloudStudySet cloud;
  cloud.studySetId = id;
  cloud.name = name;
  cloud.cloudSizeBytes = bytes;
  cloud.updatedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 30));
  cloud.deviceBindingStatus = binding;
  cloud.isCloudDeleted = deleted;
  return cloud;
}

SyncStudySetSetting failedSetting(const QString& id, const QString& error) {
  auto setting = SyncStudySetSetting::localOnly(id);
  setting.syncEnabled = true;
  setting.lastSyncStatus = StudySetSyncStatus::failed;
  setting.lastSyncError = error;
  return setting;
}

// Hidden labels are collected too, since findChildren does not look at visibility. A text that is
// absent from the result therefore has no label at all.
QStringList syncLabelTexts(QWidget& parent) {
  QStringList texts;
  for (auto* label : parent.findChildren<QLabel*>()) texts << label->text();
  return texts;
}

QStringList syncButtonTexts(QWidget& parent) {
  QStringList texts;
  for (auto* button : parent.findChildren<QPushButton*>()) texts << button->text();
  return texts;
}

class SyncBackupViewTest : public ReposTest {
 protected:
  // The fake is registered under the type SyncController, the one it is looked up by. The session
  // is set here so that a test starts signed in; a test that wants the signed-out state clears it
  // before mount().
  SyncBackupViewTest() {
    auto& container = tk::Container::instance();
    sidebar = container.put(std::make_shared<SidebarController>(), true);
    auth = container.put(std::make_shared<AuthController>());
    auth->session.set(AccountSession{.accessToken = "token"});
    container.put<SyncController>(sync);
  }
  ~SyncBackupViewTest() override {
    auto& container = tk::Container::instance();
    container.remove<SyncController>(true);
    container.remove<AuthController>(true);
    container.remove<SidebarController>(true);
  }

  // The tab in the window, once its first refresh has had its turn.
  SyncBackupView& mount() {
    view = new SyncBackupView(StudySetActionCoordinator());
    home = std::make_unique<tk::test::HomeWindow>(view);
    QTest::qWait(20);
    return *view;
  }
  CloudSyncSpaceDialog* openSpace() {
    QTest::mouseClick(view->cloudSyncButton(), Qt::LeftButton);
    return dynamic_cast<CloudSyncSpaceDialog*>(tk::test::HomeWindow::awaitDialog("云端同步空间"));
  }
  static QString stateTitle(CloudSyncSpaceDialog& dialog) {
    auto* title = dialog.content()->findChild<QLabel*>("cloudSpaceStateTitle");
    return title ? title->text() : QString();
  }
  // Rows are told apart by their "studySetId" property, as names and buttons may repeat between
  // them. An unknown id records a failure and gives null, which the caller has to handle.
  static CloudSpaceListCard* row(CloudSyncSpaceDialog& dialog, const QString& id) {
    for (auto* card : childWidgets<CloudSpaceListCard>(*dialog.content())) {
      if (card->property("studySetId") == id) return card;
    }
    ADD_FAILURE() << "no row " << id.toStdString();
    return nullptr;
  }
  // Presses the first button whose whole text equals the label. Several rows carry the same
  // buttons, so pass the row itself as the parent and not the dialog.
  static void click(QWidget& parent, const QString& label) {
    for (auto* button : parent.findChildren<QPushButton*>()) {
      if (button->text() == label) return QTest::mouseClick(button, Qt::LeftButton);
    }
    ADD_FAILURE() << "no button " << label.toStdString();
  }
  // Saves the window in both themes and then returns to the light one, so that checks made after a
  // picture run under the same theme as those before it.
  void shoot(const QString& name) {
    for (const bool dark : {false, true}) {
      AppTheme::apply(home->window, dark);
      tk::test::saveShotsAtEachRatio(home->window, name + (dark ? "_dark" : "_light"));
    }
    AppTheme::apply(home->window, false);
  }
  // Counts background refreshes only. Opening the cloud space asks for a refresh that clears the
  // list first and is not silent, so it does not disturb this number.
  std::size_t silentRefreshes() const {
    return std::count_if(sync->refreshes.begin(), sync->refreshes.end(),
                         [](const auto& options) { return options.silent && !options.clearBeforeRefresh; });
  }

  std::shared_ptr<SidebarController> sidebar;
  std::shared_ptr<AuthController> auth;
  std::shared_ptr<FakeSyncController> sync = std::make_shared<FakeSyncController>();
  SyncBackupView* view = nullptr;
  // Declared after the controllers, so it is destroyed before them: the window goes first, while
  // these pointers still keep the controllers alive, although the container has already let go of
  // them.
  std::unique_ptr<tk::test::HomeWindow> home;
};

TEST_F(SyncBackupViewTest, BelowSixHundredWideTheCardsStackWithoutTheTitleAndWithSmallerText) {
  mount();
  struct Case {
    int width;
    bool compact;
  };
  // The two widths sit on either side of the limit: 600 is already wide, 599 is still compact.
  for (const Case c : {Case{599, true}, Case{600, false}}) {
    const int width = c.width;
    const bool compact = c.compact;
    SCOPED_TRACE(width);
    home->window.resize(width, 640);
    // The resize reaches the tab through the window's layout, so the test waits for the tab's own
    // width, and then a little longer for the cards to be arranged again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->width() == width; }));
    QTest::qWait(20);
    EXPECT_EQ(view->isCompact(), compact);
    EXPECT_EQ(syncLabelTexts(*view).contains("同步与备份"), !compact);
    const auto cards = childWidgets<SyncBackupActionCard>(*view);
    ASSERT_EQ(cards.size(), 2u);
    const QRect cloudSync = cards[0]->geometry(), cloudBackup = cards[1]->geometry();
    EXPECT_EQ(cards[0]->button(), view->cloudSyncButton());
    if (compact) {
      EXPECT_EQ(cloudSync.left(), cloudBackup.left());
      EXPECT_LT(cloudSync.bottom(), cloudBackup.top());
    } else {
      EXPECT_EQ(cloudSync.top(), cloudBackup.top());
      EXPECT_LT(cloudSync.right(), cloudBackup.left());
      // The two cards share the width evenly, but an odd number of pixels leaves one of them a
      // pixel wider.
      EXPECT_NEAR(cloudSync.width(), cloudBackup.width(), 1);
    }
    // The title is the second label in a card. Its font is read only after ensurePolished(),
    // because a style sheet sets the size when the widget is polished, not when it is created.
    auto* title = cards[0]->findChildren<QLabel*>()[1];
    title->ensurePolished();
    EXPECT_EQ(title->text(), "云同步");
    EXPECT_EQ(title->font().pixelSize(), compact ? 14 : 18);
    shoot(QStringLiteral("sync_backup_tab_%1").arg(width));
  }
}

TEST_F(SyncBackupViewTest, TheListIsRefreshedQuietlyOnMountAndOnEveryReturnToTheTab) {
  mount();
  EXPECT_TRUE(QTest::qWaitFor([&] { return silentRefreshes() == 1; }));
  // Index 2 is this tab, and 0 stands for any other. The count is checked without turning the
  // event loop, so the return has to start its refresh within changeTab() itself.
  sidebar->changeTab(0);
  sidebar->changeTab(2);
  EXPECT_EQ(silentRefreshes(), 2u);
  EXPECT_EQ(sync->refreshes.size(), 2u) << "only quiet ones";
}

TEST_F(SyncBackupViewTest, SignedOutTheTabAsksNothingAndTheSpaceSendsToTheLoginPage) {
  // Cleared before mount(), so that neither the first refresh nor the one on return finds a
  // session.
  auth->session.set(std::nullopt);
  mount();
  sidebar->changeTab(0);
  sidebar->changeTab(2);
  QTest::mouseClick(view->cloudSyncButton(), Qt::LeftButton);
  EXPECT_TRUE(tk::test::ShownNotices().await("云端同步空间需要先登录账号"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return home->route() == "/login"; }));
  EXPECT_TRUE(sync->refreshes.empty());
  // The way to the login page has to release the guard and enable the button again, or the space
  // could not be opened after signing in.
  EXPECT_FALSE(CloudSpaceDialogGuard::isHeld());
  EXPECT_TRUE(view->cloudSyncButton()->isEnabled());
}

TEST_F(SyncBackupViewTest, OneDialogFromTheFirstTapUntilItClosesAndBothCardsWaitMeanwhile) {
  mount();
  const auto loading = std::make_shared<tk::test::Gate>();
  // Quiet refreshes finish at once. The one made for the dialog raises the loading flag and then
  // waits at the gate, so the test can look at the tab before the list has arrived.
  sync->onRefresh = [&, loading](SyncController::CloudRefreshOptions options) -> QCoro::Task<> {
    if (options.silent) co_return;
    sync->isRefreshingCloudStudySets.set(true);
    co_await loading->passed();
    sync->cloudStudySets.set({cloudCopy("a", "高数", 2048)});
    sync->isRefreshingCloudStudySets.set(false);
  };
  const std::size_t before = sync->refreshes.size();
  QTest::mouseClick(view->cloudSyncButton(), Qt::LeftButton);
  // The second click comes before the event loop has turned, so the first must have blocked
  // further ones at once; exactly one more refresh is recorded.
  QTest::mouseClick(view->cloudSyncButton(), Qt::LeftButton);
  ASSERT_EQ(sync->refreshes.size(), before + 1);
  EXPECT_TRUE(sync->refreshes.back().clearBeforeRefresh);
  EXPECT_FALSE(sync->refreshes.back().silent);
  EXPECT_FALSE(view->cloudSyncButton()->isEnabled());
  EXPECT_FALSE(view->cloudBackupButton()->isEnabled());
  EXPECT_EQ(HomeDialog::top(), nullptr) << "not before the list";
  loading->open();
  auto* dialog = tk::test::HomeWindow::awaitDialog("云端同步空间");
  ASSERT_NE(dialog, nullptr);
  // The cards stay disabled after the list has loaded, for as long as the dialog is open, and not
  // just during the refresh.
  EXPECT_FALSE(view->cloudBackupButton()->isEnabled());
  QTest::mouseClick(dialog->findChild<QPushButton*>("cloudSpaceClose"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->cloudBackupButton()->isEnabled(); }));
  EXPECT_TRUE(view->cloudSyncButton()->isEnabled());
}

TEST_F(SyncBackupViewTest, TheSpaceShowsTheFirstStateThatApplies) {
  mount();
  auto* dialog = openSpace();
  ASSERT_NE(dialog, nullptr);
  struct Case {
    const char* name;
    std::vector<CloudStudySet> copies;
    bool refreshing;
    std::optional<QString> error;
    QString state;  // empty: the list
  };
  // The order of precedence is: an error that is not empty, then loading with nothing to show,
  // then an empty list, then the list. Copies already there stay visible during a refresh, and
  // copies deleted in the cloud count as none. An error that is set but empty is treated as no
  // error.
  const Case cases[] = {
      {"failed, even with copies", {cloudCopy("a", "高数", 10)}, false, "连接服务器失败", "云端学习集刷新失败"},
      {"loading an empty list", {}, true, std::nullopt, "正在刷新云端同步空间"},
      {"loading over copies", {cloudCopy("a", "高数", 10)}, true, std::nullopt, ""},
      {"only deleted copies", {cloudCopy("a", "高数", 10, {}, true)}, false, std::nullopt, "暂无云端学习集"},
      {"copies", {cloudCopy("a", "高数", 10)}, false, std::nullopt, ""},
      {"an empty error", {cloudCopy("a", "高数", 10)}, false, QString(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sync->cloudStudySets.set(c.copies);
    sync->isRefreshingCloudStudySets.set(c.refreshing);
    sync->cloudStudySetsError.set(c.error);
    // The state is read straight after the three values are set, with no wait, so the dialog must
    // rebuild its content while a value is being set.
    EXPECT_EQ(stateTitle(*dialog), c.state);
    EXPECT_EQ(childWidgets<CloudSpaceListCard>(*dialog->content()).empty(), !c.state.isEmpty());
    if (c.error && !c.error->isEmpty()) EXPECT_TRUE(syncLabelTexts(*dialog->content()).contains(*c.error));
  }
  sync->cloudStudySets.set({});
  sync->isRefreshingCloudStudySets.set(true);
  sync->cloudStudySetsError.set(std::nullopt);
  shoot("cloud_sync_space_loading");
  sync->isRefreshingCloudStudySets.set(false);
  shoot("cloud_sync_space_empty");
  sync->cloudStudySetsError.set("连接服务器失败");
  shoot("cloud_sync_space_failed");
  dialog->close(std::nullopt);
}

TEST_F(SyncBackupViewTest, EachCopyShowsItsSizeThisDevicesStateAndTheActionsItsBindingAllows) {
  // Both sets failed, but only the first error speaks of full cloud storage, and only that one
  // earns the extra note about an incomplete sync.
  sync->setSetting(failedSetting("full", "上传失败：云端空间不足"));
  sync->setSetting(failedSetting("broken", "连接服务器失败"));
  auto synced = SyncStudySetSetting::localOnly("on");
  synced.lastSyncStatus = StudySetSyncStatus::synced;
  sync->setSetting(synced);
  sync->cloudStudySets.set({cloudCopy("fresh", "英语", 1023), cloudCopy("off", "物理", 1024, CloudStudySetBindingStatus::disabled),
                            cloudCopy("on", "化学", 1048576, CloudStudySetBindingStatus::enabled),
                            cloudCopy("held", "历史", 0, CloudStudySetBindingStatus::paused),
                            cloudCopy("full", "生物", 0, CloudStudySetBindingStatus::enabled),
                            cloudCopy("broken", "地理", 0, CloudStudySetBindingStatus::enabled),
                            cloudCopy("gone", "已删", 1073741824, {}, true)});
  mount();
  auto* dialog = openSpace();
  ASSERT_NE(dialog, nullptr);
  struct Case {
    QString id;
    QStringList details;
    QStringList actions;
  };
  // The state label follows this device's setting, which "fresh", "off" and "held" lack. The
  // buttons follow the binding of the copy: none and disabled offer a download, enabled offers a
  // repeated download, and paused leaves only the deletion.
  const Case cases[] = {
      {"fresh", {"1023 B", "本机"}, {"下载到本机", "删除"}},
      {"off", {"1.0 KB", "本机"}, {"下载到本机", "删除"}},
      {"on", {"1.0 MB", "已同步"}, {"重新下载文件", "删除"}},
      {"held", {"0 B", "本机"}, {"删除"}},
      {"full", {"0 B", "同步失败", "空间不足，未完整同步"}, {"重新下载文件", "删除"}},
      {"broken", {"0 B", "同步失败"}, {"重新下载文件", "删除"}},
  };
  QStringList shownIds;
  for (auto* card : childWidgets<CloudSpaceListCard>(*dialog->content())) shownIds << card->property("studySetId").toString();
  EXPECT_EQ(shownIds, QStringList({"fresh", "off", "on", "held", "full", "broken"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    auto* card = row(*dialog, c.id);
    ASSERT_NE(card, nullptr);
    const QStringList texts = syncLabelTexts(*card);
    for (const QString& detail : c.details) EXPECT_TRUE(texts.contains(detail)) << detail.toStdString();
    // Checked in both directions, so the note must also be absent from the rows that do not list
    // it.
    EXPECT_EQ(texts.contains("空间不足，未完整同步"), c.details.contains("空间不足，未完整同步"));
    EXPECT_TRUE(texts.contains("最近同步：2026-03-04"));
    EXPECT_EQ(syncButtonTexts(*card), c.actions);
  }
  EXPECT_EQ(dialog->content()->findChild<QLabel*>("cloudSyncUsageCount")->text(), "同步空间共 6 个云端学习集");
  // The sum is 1023 + 1024 + 1048576 = 1050623 bytes, which reads 1.0 MB. The deleted copy alone
  // holds 1 GB and would change the text at once if it were counted.
  EXPECT_EQ(dialog->content()->findChild<QLabel*>("cloudSyncUsageBytes")->text(), "1.0 MB") << "deleted copy left out";
  shoot("cloud_sync_space_list");
  dialog->close(std::nullopt);
}

TEST_F(SyncBackupViewTest, ADownloadShowsItsProgressAndClosesItHoweverItEnds) {
  sync->cloudStudySets.set({cloudCopy("fresh", "英语", 1), cloudCopy("on", "化学", 1, CloudStudySetBindingStatus::enabled)});
  mount();
  auto* dialog = openSpace();
  ASSERT_NE(dialog, nullptr);
  const auto step = std::make_shared<tk::test::Gate>();
  QStringList percents;
  sync->onDownload = [&, step](SyncController::Progress onProgress) -> QCoro::Task<> {
    // Zero shows as 0% with an indeterminate bar, marked "~" here; 0.996 rounds to 100%, and 1.5
    // is held at 100%. The entry "none" would mean that the download had started before its
    // progress dialog was up.
    for (const double fraction : {0.0, 0.996, 1.5}) {
      onProgress(fraction, QStringLiteral("正在下载文件"));
      auto* progress = dynamic_cast<StudySetProgressDialog*>(HomeDialog::top());
      percents << (progress ? progress->shownPercent() + (progress->isIndeterminate() ? "~" : "") : "none");
    }
    co_await step->passed();
  };
  const std::size_t refreshesBefore = silentRefreshes();
  click(*row(*dialog, "fresh"), "下载到本机");
  auto* progress = tk::test::HomeWindow::awaitDialog("正在下载到本机");
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(percents, QStringList({"0%~", "100%", "100%"}));
  shoot("cloud_sync_download_progress");
  step->open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return HomeDialog::top() == dialog; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return silentRefreshes() == refreshesBefore + 1; }));

  const auto failing = std::make_shared<tk::test::Gate>();
  // The second download fails after its dialog has opened. The dialog has to close all the same,
  // but nothing has changed, so the list is not asked for again.
  sync->onDownload = [&, failing](SyncController::Progress) -> QCoro::Task<> {
    co_await failing->passed();
    throw std::runtime_error("磁盘已满");
  };
  click(*row(*dialog, "on"), "重新下载文件");
  ASSERT_NE(tk::test::HomeWindow::awaitDialog("正在重新下载同步文件"), nullptr);
  failing->open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return HomeDialog::top() == dialog; }));
  // A refresh that should not happen cannot be waited for, so this gives one the time to show up
  // before the count is compared.
  QTest::qWait(20);
  EXPECT_EQ(silentRefreshes(), refreshesBefore + 1) << "no refresh after a failure";
  EXPECT_EQ(sync->actions, QStringList({"download fresh", "download on"}));
  dialog->close(std::nullopt);
}

TEST_F(SyncBackupViewTest, OnlyAConfirmedDeletionDeletesTheCloudCopy) {
  sync->cloudStudySets.set({cloudCopy("a", "高数", 1)});
  mount();
  auto* dialog = openSpace();
  ASSERT_NE(dialog, nullptr);
  click(*row(*dialog, "a"), "删除");
  auto* confirm = tk::test::HomeWindow::awaitDialog("删除云端同步副本");
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(syncLabelTexts(*confirm).join("").contains("确认删除“高数”的云端同步副本吗？"));
  // Three rounds follow each other: dismissed, cancelled and confirmed. Each waits until the cloud
  // space is on top again, or the next click would meet a confirmation that is still open.
  confirm->close(std::nullopt);  // dismissed
  EXPECT_TRUE(QTest::qWaitFor([&] { return HomeDialog::top() == dialog; }));
  click(*row(*dialog, "a"), "删除");
  click(*tk::test::HomeWindow::awaitDialog("删除云端同步副本"), "取消");
  EXPECT_TRUE(QTest::qWaitFor([&] { return HomeDialog::top() == dialog; }));
  EXPECT_TRUE(sync->actions.isEmpty());
  const std::size_t refreshesBefore = silentRefreshes();
  click(*row(*dialog, "a"), "删除");
  confirm = tk::test::HomeWindow::awaitDialog("删除云端同步副本");
  // Only the confirmation's own action buttons are searched, and the one that deletes is picked by
  // its text.
  for (auto* button : confirm->actions()) {
    if (button->text() == "删除") QTest::mouseClick(button, Qt::LeftButton);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return sync->actions == QStringList{"deleteCloud a"}; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return silentRefreshes() == refreshesBefore + 1; }));
  dialog->close(std::nullopt);
}

}  // namespace
