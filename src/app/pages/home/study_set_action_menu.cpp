/*
 * Offers the actions for one study set in a popover and runs the chosen one. Opening it derives
 * the rows from the set's protection and its sync setting, places the popover inside the window,
 * and waits for a key. That string key is the only link between a row and its effect: the
 * coordinator's actions are looked up in a table, and the remaining keys go to the sync
 * controller. A new row therefore needs an entry on both sides.
 */
#include "pages/home/study_set_action_menu.h"

#include <QCoroFuture>
#include <QVBoxLayout>

#include "pages/home/home_design.h"
#include "pages/home/home_popover.h"
#include "pages/home/home_popover_row.h"
#include "pages/home/study_set_action_coordinator.h"
#include "pages/home/study_set_dialogs.h"
#include "controllers/auth_controller.h"
#include "controllers/sync_controller.h"
#include "base/registered_controller.h"

namespace {

using Item = StudySetActionMenu::Item;

// Keys are read as Latin-1, which suits the plain ASCII words used here; labels arrive as ready
// QStrings.
Item item(const char* key, const QString& label) { return {QString::fromLatin1(key), label}; }

void addSyncItems(std::vector<Item>& items, const SyncStudySetSetting& sync) {
  // Exactly one of the three rows is added. Enabled is tested first, so a setting that is both off
  // and paused offers enabling, not resuming.
  if (!sync.syncEnabled) {
    items.push_back(item("enableSync", QStringLiteral("开启云同步")));
  } else if (sync.syncPaused) {
    items.push_back(item("resumeSync", QStringLiteral("恢复同步")));
  } else {
    items.push_back(item("pauseSync", QStringLiteral("暂停同步")));
  }
  // A setting that is off but has the status disabled gets this row next to the enable row. An
  // enabled one gets it next to pause or resume.
  if (sync.syncEnabled || sync.lastSyncStatus == StudySetSyncStatus::disabled) {
    items.push_back(item("disableSync", QStringLiteral("关闭本机同步")));
  }
  // Independent of the switches above, so this row can join whichever of them were added.
  if (sync.lastSyncStatus == StudySetSyncStatus::deletePending) {
    items.push_back(item("resolveCloudDeleted", QStringLiteral("处理云端删除")));
  }
}

}  // namespace

std::vector<Item> StudySetActionMenu::buildItems(const StudySet& studySet, const SyncState& sync) {
  std::vector<Item> items = {
      item("rename", QStringLiteral("重命名")),      item("duplicate", QStringLiteral("复制")),
      item("cover", QStringLiteral("更换封面")),     item("tags", QStringLiteral("编辑标签")),
      item("export", QStringLiteral("导出")),
  };
  // The protection rows depend on one flag: a protected set gets the password change here and the
  // removal after the backup row, an open set gets only the encryption row. Without sync rows that
  // makes nine entries for a protected set and eight for an open one.
  items.push_back(studySet.isProtected ? item("changePassword", QStringLiteral("修改密码"))
                                       : item("enableProtection", QStringLiteral("加密")));
  items.push_back(item("backupCloud", QStringLiteral("备份到云端")));
  if (studySet.isProtected) items.push_back(item("disableProtection", QStringLiteral("取消加密")));
  if (sync) addSyncItems(items, *sync);
  items.push_back(item("delete", QStringLiteral("移到回收站")));
  return items;
}

QRect StudySetActionMenu::placement(const QRect& control, size_t entries, QSize overlay, Anchor anchor) {
  const int height = heightFor(entries);
  // QRect::right() is left + width - 1, hence the + 1: a control at 200 that is 40 wide has
  // right() = 239 and the menu's right edge lines up with 240. The other anchor centres the menu
  // on 220.
  int left = anchor == Anchor::trailingBelow ? control.right() + 1 - width : control.left() + control.width() / 2 - width / 2;
  // Where the clamping range is empty, the top-left margin wins.
  left = std::max(margin, std::min(left, overlay.width() - width - margin));
  // Starts 6 pixels below the control. With top 100 and height 32, bottom() is 131 and the menu
  // starts at 138.
  int top = control.bottom() + 1 + 6;
  // Too little room below flips the menu to end 6 pixels above the control, without checking that
  // it fits there; the clamp below deals with that.
  if (top + height > overlay.height() - margin) top = control.top() - height - 6;
  // For a 300 high menu in a 400 high overlay and a control at 150 with height 32, below would
  // start at 188 and above at -156. The clamp then puts it at the margin, where it may cover the
  // control.
  top = std::max(margin, std::min(top, overlay.height() - height - margin));
  return {left, top, width, height};
}

QCoro::Task<std::optional<QString>> StudySetActionMenu::showAsync(QWidget& window, QRect control, Anchor anchor,
                                                                  std::vector<Item> items) {
  auto* menu = new HomePopover(&window);
  auto* rows = new QVBoxLayout(menu);
  rows->setContentsMargins(0, 4, 0, 4);
  rows->setSpacing(0);
  for (const auto& entry : items) {
    // The key is copied into the callback, because entry is only a reference that ends with the
    // loop step.
    rows->addWidget(new HomePopoverRow(entry.label, {}, [menu, key = entry.key] { menu->close(key); }));
  }
  // The menu is a child of the window, so control must be given in the window's coordinates. The
  // height follows from the number of rows.
  menu->setGeometry(placement(control, items.size(), window.size(), anchor));
  menu->raise();
  menu->show();
  // The future is kept as a local value, so the wait does not go through the menu pointer, which
  // may no longer be valid once a choice closes it.
  const auto choice = menu->choice().future();
  co_return co_await choice;
}

QCoro::Task<void> StudySetActionMenu::handleSelectionAsync(StudySetActionCoordinator coordinator,
                                                           StudySet studySet, QString key) {
  using Action = QCoro::Task<void> (StudySetActionCoordinator::*)(StudySet) const;
  // Built once on first use. The names must match the keys from buildItems; one that differs would
  // fall through to the sync actions and do nothing there.
  static const std::vector<std::pair<QString, Action>> actions = {
      {QStringLiteral("rename"), &StudySetActionCoordinator::renameStudySetAsync},
      {QStringLiteral("duplicate"), &StudySetActionCoordinator::duplicateStudySetAsync},
      {QStringLiteral("cover"), &StudySetActionCoordinator::editCoverAsync},
      {QStringLiteral("tags"), &StudySetActionCoordinator::editTagsAsync},
      {QStringLiteral("export"), &StudySetActionCoordinator::exportStudySetAsync},
      {QStringLiteral("backupCloud"), &StudySetActionCoordinator::backupStudySetToCloudAsync},
      {QStringLiteral("enableProtection"), &StudySetActionCoordinator::enableProtectionAsync},
      {QStringLiteral("changePassword"), &StudySetActionCoordinator::changeProtectionPasswordAsync},
      {QStringLiteral("disableProtection"), &StudySetActionCoordinator::disableProtectionAsync},
      {QStringLiteral("delete"), &StudySetActionCoordinator::moveToTrashAsync},
  };
  for (const auto& [name, action] : actions) {
    if (name != key) continue;
    // The coordinator is a by-value parameter and so lives in this coroutine's frame until the
    // awaited member function has finished.
    co_await (coordinator.*action)(std::move(studySet));
    co_return;
  }
  co_await _runSyncActionAsync(std::move(coordinator), std::move(studySet), std::move(key));
}

QCoro::Task<void> StudySetActionMenu::_runSyncActionAsync(StudySetActionCoordinator coordinator, StudySet studySet,
                                                          QString key) {
  // Looked up anew, since the controller may be gone by the time the user chooses; then the choice
  // has no effect. The shared_ptr keeps it alive across the awaits below.
  const auto sync = registeredController<SyncController>();
  if (!sync) co_return;
  if (key == QStringLiteral("enableSync")) {
    co_await sync->enableStudySetAsync(std::move(studySet));
  } else if (key == QStringLiteral("pauseSync")) {
    co_await sync->pauseStudySetAsync(studySet.id);
  } else if (key == QStringLiteral("resumeSync")) {
    co_await sync->resumeStudySetAsync(studySet.id);
  } else if (key == QStringLiteral("disableSync")) {
    co_await _confirmDisableSyncAsync(sync, std::move(studySet));
  } else if (key == QStringLiteral("resolveCloudDeleted")) {
    co_await _showCloudDeletedResolutionDialogAsync(std::move(coordinator), sync, std::move(studySet));
  }
}

QCoro::Task<void> StudySetActionMenu::_confirmDisableSyncAsync(std::shared_ptr<SyncController> sync,
                                                               StudySet studySet) {
  const bool confirmed = co_await StudySetDialogs::confirmAsync(
      QStringLiteral("关闭本机同步？"),
      QStringLiteral("这只会让当前设备退出同步关系，云端副本会保留，其他设备仍可继续同步。"), QStringLiteral("取消"),
      QStringLiteral("关闭本机同步"), false);
  // Only the id is passed on, and declining leaves the setting unchanged.
  if (confirmed) co_await sync->disableDeviceAsync(studySet.id);
}

QCoro::Task<void> StudySetActionMenu::_showCloudDeletedResolutionDialogAsync(StudySetActionCoordinator coordinator,
                                                                             std::shared_ptr<SyncController> sync,
                                                                             StudySet studySet) {
  using Look = StudySetDialogs::Choice::Look;
  const auto choice = co_await StudySetDialogs::chooseAsync(
      QStringLiteral("云端学习集已被删除"),
      QStringLiteral("“%1”对应的云端副本已被其他设备删除。你可以把它保留为当前设备上的本机学习集，也可以跟随云端删除本机副本。")
          .arg(studySet.name),
      {{{}, QStringLiteral("稍后处理")},
       {QStringLiteral("keepLocal"), QStringLiteral("保留为本机"), Look::outline},
       {QStringLiteral("deleteLocal"), QStringLiteral("同步删除本机"), Look::danger}});
  // Postponing matches neither branch and changes nothing, so the row is offered again while the
  // status stays deletePending.
  if (choice == QStringLiteral("keepLocal")) {
    co_await sync->keepCloudDeletedStudySetLocalAsync(studySet.id);
  } else if (choice == QStringLiteral("deleteLocal")) {
    // Goes through the coordinator because deleting needs the reload, the password check and a
    // second confirmation, while keeping the copy only ends the sync relation.
    co_await coordinator.deleteLocalAfterCloudDeletedAsync(std::move(studySet));
  }
}

StudySetActionMenu::SyncState StudySetActionMenu::syncStateOf(const StudySet& studySet) {
  const auto sync = registeredController<SyncController>();
  // An empty state makes buildItems leave out the sync rows, so a signed-out user sees none of
  // them.
  if (!sync || !AuthController::isSignedIn()) return std::nullopt;
  return sync->settingOf(studySet.id);
}

QCoro::Task<void> StudySetActionMenu::openAsync(StudySetActionCoordinator coordinator, QWidget& window,
                                                QRect control, Anchor anchor, StudySet studySet) {
  // The rows reflect the passed set at the moment of opening. It may change while the menu is up,
  // which is why the coordinator's actions reload it by id.
  const auto key = co_await showAsync(window, control, anchor, buildItems(studySet, syncStateOf(studySet)));
  if (key) co_await handleSelectionAsync(coordinator, std::move(studySet), *key);
}
