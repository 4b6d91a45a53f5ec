/*
 * Checks the contents and placement of the study set menu, and how its popover comes and goes. The
 * first two tests call static functions on plain values: the entries a set and its sync state
 * give, the height of that many entries, and the spot beside a control. The last test runs a real
 * HomePopover in a shown window and waits on its animations.
 */
#include "pages/home/study_set_action_menu.h"

#include "pages/home/home_popover.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

namespace {

QStringList labelsOf(const std::vector<StudySetActionMenu::Item>& items) {
  QStringList labels;
  for (const auto& item : items) labels << item.label;
  return labels;
}

TEST(StudySetActionMenuTest, EntriesFollowTheLockAndTheSyncState) {
  const StudySet unlocked{.id = "a", .name = "a"};
  const StudySet locked{.id = "b", .name = "b", .isProtected = true};
  const SyncStudySetSetting pausedAndDeleted{.syncEnabled = true,
                                             .syncPaused = true,
                                             .lastSyncStatus = StudySetSyncStatus::deletePending};
  const SyncStudySetSetting detached{.syncEnabled = false, .lastSyncStatus = StudySetSyncStatus::disabled};
  struct Case {
    StudySet set;
    StudySetActionMenu::SyncState sync;
    QStringList labels;
    int height;
  };
  // Each entry adds 40 to a base of 8, so 8 entries give 328, 10 give 408 and 12 give 488. A lock
  // replaces the encrypt entry with two others, and a sync setting puts its own entries just
  // before the last one.
  const Case cases[] = {
      {unlocked, std::nullopt, {"重命名", "复制", "更换封面", "编辑标签", "导出", "加密", "备份到云端", "移到回收站"}, 328},
      {locked,
       pausedAndDeleted,
       {"重命名", "复制", "更换封面", "编辑标签", "导出", "修改密码", "备份到云端", "取消加密", "恢复同步",
        "关闭本机同步", "处理云端删除", "移到回收站"},
       488},
      {unlocked,
       detached,
       {"重命名", "复制", "更换封面", "编辑标签", "导出", "加密", "备份到云端", "开启云同步", "关闭本机同步",
        "移到回收站"},
       408},
  };
  for (const auto& [set, sync, labels, height] : cases) {
    const auto items = StudySetActionMenu::buildItems(set, sync);
    EXPECT_EQ(labelsOf(items), labels);
    EXPECT_EQ(StudySetActionMenu::heightFor(items.size()), height);
  }
}

TEST(StudySetActionMenuTest, TheMenuOpensBelowItsControlUnlessItWouldLeaveTheWindow) {
  const QSize window(800, 600);
  using Anchor = StudySetActionMenu::Anchor;
  struct Case {
    QRect control;
    Anchor anchor;
    QRect menu;
  };
  // The gap to the control is 6. The first control is centred on x 371, so a menu 176 wide starts
  // at 371 - 88 = 283. The fourth menu would end at 590 + 328 = 918, below the window, so it goes
  // to 500 - 6 - 328 = 166.
  const Case cases[] = {
      // A card footer: centred under it.
      {QRect(300, 100, 142, 64), Anchor::centerBelow, QRect(283, 170, 176, 328)},
      // A card at the left edge: 8 from the edge, not centred.
      {QRect(0, 100, 142, 64), Anchor::centerBelow, QRect(8, 170, 176, 328)},
      // A row's arrow zone: right edges aligned.
      {QRect(700, 50, 52, 84), Anchor::trailingBelow, QRect(576, 140, 176, 328)},
      // Near the bottom: above the control.
      {QRect(700, 500, 52, 84), Anchor::trailingBelow, QRect(576, 166, 176, 328)},
      // Neither below nor above fits: kept 8 inside the window.
      {QRect(700, 200, 52, 84), Anchor::trailingBelow, QRect(576, 8, 176, 328)},
  };
  for (const auto& [control, anchor, menu] : cases) {
    EXPECT_EQ(StudySetActionMenu::placement(control, 8, window, anchor), menu) << control.x() << "," << control.y();
  }
}

TEST(HomePopoverTest, AMenuFadesInAndOutButTakesNoPressOnceClosed) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  auto* menu = new HomePopover(&window);
  menu->setGeometry(20, 20, 176, 128);
  menu->show();
  EXPECT_LT(menu->opacity(), 1) << "it fades in";
  EXPECT_TRUE(tk::test::eventually([&] { return menu->opacity() == 1; }, "the fade-in to end"));
  // The popover is destroyed when its fade-out is over, so the last wait asks this pointer and
  // never the raw one.
  const QPointer<HomePopover> closed(menu);
  menu->close(QStringLiteral("rename"));
  EXPECT_FALSE(menu->isVisible()) << "closed at once, for input";
  auto* picture = window.findChild<QWidget*>(QStringLiteral("fading_picture"));
  ASSERT_NE(picture, nullptr) << "its picture fades out where it was";
  EXPECT_EQ(picture->geometry(), QRect(20, 20, 176, 128));
  EXPECT_TRUE(picture->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(tk::test::eventually(
      [&] { return !closed && !window.findChild<QWidget*>(QStringLiteral("fading_picture")); },
      "the fade-out to end"));
}

}  // namespace
