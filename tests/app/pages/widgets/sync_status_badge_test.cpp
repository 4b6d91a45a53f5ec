/*
 * Checks a study set's sync badge at three levels: the static functions that choose label, tooltip
 * and tap, a badge widget on its own, and the badges painted by the home list. The widget finds
 * its controller through the shared container, so a test registers the fake before it builds a
 * badge that should work. The fake then serves as both input and output: setSetting feeds a status
 * in, and shownFailures records which taps asked for the failure details.
 */
#include "pages/widgets/sync_status_badge.h"

#include "pages/home/study_set_collection_view.h"
#include "support/fake_sync_controller.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace {

StudySet ownedSet(const QString& id, const QString& name) {
  return StudySet{.id = id, .name = name, .ownerAccountId = QStringLiteral("account-7")};
}

// Code and detail are filled in whatever the status, so the tests show that status and message
// alone decide whether a tap shows the failure.
SyncStudySetSetting settingFor(const QString& id, StudySetSyncStatus status, std::optional<QString> error = {}) {
  return {.studySetId = id, .syncEnabled = true, .lastSyncStatus = status, .lastSyncError = std::move(error),
          .lastSyncErrorCode = QStringLiteral("E42"), .lastSyncErrorDetail = QStringLiteral("HTTP 503")};
}

class SyncStatusBadgeTest : public ::testing::Test {
 protected:
  // The container outlives the fixture, so the controller is taken out here, also after tests that
  // never put one in. Otherwise the test for a missing controller would depend on which tests ran
  // before it.
  ~SyncStatusBadgeTest() override { tk::Container::instance().remove<SyncController>(true); }
  void registerSync() { tk::Container::instance().put<SyncController>(sync); }

  std::shared_ptr<FakeSyncController> sync = std::make_shared<FakeSyncController>();
};

TEST_F(SyncStatusBadgeTest, LabelsTooltipsAndTheFailureTapFollowTheStatus) {
  const StudySet guest{.id = "g", .name = "游客的集", .ownerAccountId = StudySet::guestOwnerId};
  const StudySet owned = ownedSet("o", "我的集");
  struct Case {
    StudySetSyncStatus status;
    const StudySet& set;
    std::optional<QString> error;
    QString label, toolTip;
    bool failureTap;
  };
  const Case cases[] = {
      {StudySetSyncStatus::localOnly, guest, {}, "游客", "游客", false},
      {StudySetSyncStatus::localOnly, owned, {}, "本机", "本机", false},
      {StudySetSyncStatus::synced, guest, {}, "已同步", "已同步", false},
      {StudySetSyncStatus::failed, owned, QStringLiteral("网络不可用"), "同步失败", "同步失败：网络不可用", true},
      {StudySetSyncStatus::failed, owned, QStringLiteral("  "), "同步失败", "同步失败：  ", false},
      {StudySetSyncStatus::paused, owned, QStringLiteral("旧的错误"), "已暂停", "已暂停：旧的错误", false},
      {StudySetSyncStatus::deletePending, owned, {}, "删除待同步", "删除待同步", false},
  };
  // Blanks count differently in two places: for a failed set with an error of two spaces the
  // tooltip still appends them after the colon, but the tap is refused. A paused set keeps its old
  // error in the tooltip and offers no tap.
  for (const auto& [status, set, error, label, toolTip, failureTap] : cases) {
    const auto setting = settingFor(set.id, status, error);
    EXPECT_EQ(SyncStatusBadge::_syncStatusLabel(status, set), label);
    EXPECT_EQ(SyncStatusBadge::toolTipOf(setting, set), toolTip);
    EXPECT_EQ(SyncStatusBadge::_canShowFailureDetail(setting), failureTap) << label.toStdString();
  }
}

TEST_F(SyncStatusBadgeTest, WithoutASyncControllerThereIsNoBadge) {
  SyncStatusBadge badge(ownedSet("o", "我的集"));
  EXPECT_FALSE(badge.isAvailable());
  EXPECT_TRUE(badge.isHidden());
}

TEST_F(SyncStatusBadgeTest, TheBadgeFollowsTheSettingAndATapShowsWhyTheSyncFailed) {
  registerSync();
  const StudySet set = ownedSet("o", "我的集");
  SyncStatusBadge badge(set);
  ASSERT_TRUE(badge.isAvailable());
  EXPECT_EQ(badge.toolTip(), "本机") << "a set without a setting is local only";
  QTest::mouseClick(&badge, Qt::LeftButton);
  EXPECT_TRUE(sync->shownFailures.empty());
  sync->setSetting(settingFor("o", StudySetSyncStatus::failed, QStringLiteral("网络不可用")));
  // The badge was built before the setting changed and must follow it, with no event processing in
  // between.
  EXPECT_EQ(badge.toolTip(), "同步失败：网络不可用");
  QTest::mouseClick(&badge, Qt::LeftButton);
  ASSERT_EQ(sync->shownFailures.size(), 1u);
  EXPECT_EQ(sync->shownFailures[0].message, "网络不可用");
  EXPECT_EQ(sync->shownFailures[0].code, "E42");
  EXPECT_EQ(sync->shownFailures[0].detail, "HTTP 503");
}

TEST_F(SyncStatusBadgeTest, TheHomeListPaintsABadgePerSetAndOnlyAFailureWithAReasonTakesTheTap) {
  registerSync();
  std::vector<StudySet> sets;
  const StudySetSyncStatus statuses[] = {StudySetSyncStatus::synced, StudySetSyncStatus::failed,
                                         StudySetSyncStatus::pending, StudySetSyncStatus::failed};
  for (int i = 0; i < 4; ++i) {
    const QString id = QString::number(i);
    sets.push_back(ownedSet(id, QStringLiteral("学习集 %1").arg(i + 1)));
    // Indexes 1 and 3 both fail, but just index 1 has a message, which gives the list one failure
    // that can be tapped and one that cannot.
    sync->setSetting(settingFor(id, statuses[i], i == 1 ? std::optional(QStringLiteral("网络不可用")) : std::nullopt));
  }
  for (const bool dark : {false, true}) {
    QWidget shell;
    AppTheme::apply(shell, dark);
    shell.resize(760, 520);
    auto* view = new StudySetCollectionView({}, &shell);
    view->setGeometry(shell.rect());
    view->setStudySets(sets);
    shell.show();
    for (const auto mode : {StudySetViewMode::card, StudySetViewMode::list}) {
      view->setViewMode(mode);
      QApplication::processEvents();
      const QString name = QStringLiteral("home_sync_badges_%1_%2")
                               .arg(mode == StudySetViewMode::card ? "cards" : "rows", dark ? "dark" : "light");
      tk::test::screenshot(shell, name);
      // Inside the badge at the cover's top left corner.
      const auto badgeOf = [&](int item) {
        return view->itemRect(item).topLeft() + (mode == StudySetViewMode::card ? QPoint(12, 12) : QPoint(11, 23));
      };
      // Item numbers run one ahead of the index in sets: item 2 is index 1, the failure with a
      // message, item 4 is index 3 and item 1 is index 0.
      EXPECT_EQ(view->hitAt(badgeOf(2))->target, StudySetCollectionView::Target::syncFailure);
      EXPECT_EQ(view->hitAt(badgeOf(4))->target, StudySetCollectionView::Target::open) << "a failure without a reason";
      EXPECT_EQ(view->hitAt(badgeOf(1))->target, StudySetCollectionView::Target::open) << "a synced set's badge";
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, badgeOf(2));
    }
  }
  // Two themes times two view modes give four clicks on item 2.
  ASSERT_EQ(sync->shownFailures.size(), 4u) << "once per tap";
  EXPECT_EQ(sync->shownFailures[0].message, "网络不可用");
}

}  // namespace
