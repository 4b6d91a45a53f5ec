/*
 * Carries one user action on a study set from the tap to the notice. Most actions take the same
 * path: the id of the passed copy fetches the current row, a protected row asks for its password,
 * a dialog collects the input, and the library controller makes the change. A step that yields
 * nothing ends the coroutine before the change is made. Rename, cover and tag edits also start a
 * detached push of the row once the library has accepted them. Duplication adds a progress dialog
 * whose state is shared with the running copy.
 */
#include "pages/home/study_set_action_coordinator.h"

#include <QDebug>
#include <QPointer>

#include "controllers/study_controller.h"
#include "controllers/sync_controller.h"
#include "base/registered_controller.h"
#include "pages/home/create_tag_dialog.h"
#include "pages/home/home_file_picker.h"
#include "pages/home/study_set_copy_dialog.h"
#include "pages/home/study_set_dialogs.h"
#include "pages/home/tag_color_picker_dialog.h"
#include "pages/home/tag_selection_dialog.h"
#include "base/app_navigator.h"
#include "services/diagnostics/performance_trace.h"
#include "services/study_set_duplication_cancelled.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "utils/study_set_detail_access_args.h"
#include "widgets/messager.h"

namespace {

// One notice for the outcome of one library change.
void report(bool succeeded, const QString& success, const QString& failure) {
  if (succeeded) {
    Messager::success(success);
  } else {
    Messager::error(failure);
  }
}

// Runs detached, so the arguments are taken by value and live in the coroutine's own frame;
// references to the caller's variables could dangle after the first suspension.
QCoro::Task<> pushStudySetMetadataQuietlyAsync(std::shared_ptr<SyncController> sync,
                                               std::shared_ptr<StudyController> library, QString studySetId) {
  // Nothing awaits this coroutine for a result, so lookup and push are both inside the try: either
  // one failing ends here and cannot turn a finished local change into a reported failure.
  try {
    // The row is read again because the callers' copy was loaded before their change; pushing that
    // one would send the old name, cover or tags.
    const auto set = co_await library->findStudySetByIdAsync(studySetId);
    if (set) co_await sync->pushStudySetMetadataAsync(*set);
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("学习集元信息后台同步失败，不影响本地操作：") + QString::fromUtf8(error.what());
  }
}

}  // namespace

void StudySetActionCoordinator::_pushStudySetMetadataInBackground(QString studySetId) {
  // Without a registered sync controller nothing is started and the local change stands alone.
  // Callers come here only after the library has reported success.
  if (auto sync = registeredController<SyncController>()) {
    tk::detach(pushStudySetMetadataQuietlyAsync(std::move(sync), _controller(), std::move(studySetId)),
               QStringLiteral("the study-set metadata push"));
  }
}

std::shared_ptr<StudyController> StudySetActionCoordinator::_controller() {
  return tk::Container::instance().find<StudyController>();
}

// Only the id of the passed copy is used. The result is empty when the library no longer has that
// set.
QCoro::Task<std::optional<StudySet>> StudySetActionCoordinator::_reloadStudySetAsync(StudySet studySet) {
  co_return co_await _controller()->findStudySetByIdAsync(studySet.id);
}

QCoro::Task<bool> StudySetActionCoordinator::verifyPasswordIfNeededAsync(StudySet studySet, QString actionLabel) {
  // The lock state is read from the argument, so pass a freshly loaded row: a stale copy that
  // still says unprotected would skip the password question.
  if (!studySet.isProtected) co_return true;
  // The label opens the sentence in the dialog: 重命名 gives 重命名前需要先验证学习集密码. It therefore has to read
  // as an action.
  const auto password = co_await StudySetDialogs::passwordAsync(
      QStringLiteral("验证"), actionLabel + QStringLiteral("前需要先验证学习集密码"), QStringLiteral("学习集已加密"));
  // Leaving the dialog without a password returns false silently, while a wrong one is reported
  // below. Callers can thus stop on false without a notice of their own. There is one attempt per
  // call.
  if (!password) co_return false;
  const bool verified = co_await _controller()->verifyStudySetPasswordAsync(studySet.id, *password);
  if (!verified) Messager::error(QStringLiteral("密码错误"));
  co_return verified;
}

QCoro::Task<std::optional<StudySet>> StudySetActionCoordinator::_reloadAndVerifyAsync(StudySet studySet,
                                                                                     QString actionLabel) {
  const auto reloaded = co_await _reloadStudySetAsync(studySet);
  // A missing set, an abandoned password dialog and a wrong password all come back as nullopt.
  // Callers simply return, so a set that has vanished ends the action without a notice.
  if (!reloaded) co_return std::nullopt;
  if (!co_await verifyPasswordIfNeededAsync(*reloaded, actionLabel)) co_return std::nullopt;
  co_return reloaded;
}

QCoro::Task<void> StudySetActionCoordinator::openStudySetAsync(StudySet studySet) const {
  PerformanceTrace::mark(QStringLiteral("studySet.open"));
  // Reloads and verifies in two steps instead of using _reloadAndVerifyAsync, because here a
  // missing set gets its own error notice.
  const auto reloaded = co_await _reloadStudySetAsync(studySet);
  if (!reloaded) {
    Messager::error(QStringLiteral("学习集不存在"));
    co_return;
  }
  // Stands before the pull and the navigation, so a failed or abandoned password check starts
  // neither of them.
  if (!co_await verifyPasswordIfNeededAsync(*reloaded, QStringLiteral("打开学习集"))) co_return;
  // The pull runs while the workspace opens.
  if (auto sync = registeredController<SyncController>()) {
    tk::detach(sync->pullBeforeOpenAsync(reloaded->id), QStringLiteral("the pull before opening a study set"));
  }
  if (auto* navigator = AppNavigator::_navigatorFor()) {
    navigator->pushNamed(QStringLiteral("/study/detail"), StudySetDetailAccessArgs{*reloaded, true, std::nullopt});
  }
}

QCoro::Task<void> StudySetActionCoordinator::renameStudySetAsync(StudySet studySet) const {
  const auto set = co_await _reloadAndVerifyAsync(studySet, QStringLiteral("重命名"));
  if (!set) co_return;
  // The field is prefilled from the reloaded row, not from the list's copy, which may show an
  // older name.
  const auto name = co_await StudySetDialogs::singleInputAsync(QStringLiteral("保存"), QStringLiteral("请输入学习集名称"),
                                                              set->name, QStringLiteral("重命名学习集"));
  if (!name) co_return;
  // Keeping the name is a finished rename, not a failed one.
  const bool unchanged = *name == set->name;
  // The short circuit skips the library call for an unchanged name. Entering the present name
  // again gives unchanged = true and renamed = true: the success notice appears, but nothing is
  // written or pushed. The comparison is exact, so a change of case alone counts as a rename.
  const bool renamed = unchanged || co_await _controller()->renameStudySetAsync(set->id, *name);
  if (renamed && !unchanged) _pushStudySetMetadataInBackground(set->id);
  report(renamed, QStringLiteral("学习集名称已更新"), QStringLiteral("重命名失败"));
}

QCoro::Task<void> StudySetActionCoordinator::editCoverAsync(StudySet studySet) const {
  const auto set = co_await _reloadAndVerifyAsync(studySet, QStringLiteral("更换封面"));
  if (!set) co_return;
  // The password check is already over when the picker opens, so a file is only chosen for a set
  // that may be changed.
  const auto file = co_await HomeFilePicker::current()->pickOneFileAsync(
      QStringLiteral("更换封面"), QStringLiteral("images (*.png *.jpg *.jpeg *.webp)"));
  if (!file) co_return;
  const bool updated = co_await _controller()->updateStudySetCoverAsync(set->id, *file);
  // The push is detached and does not delay the notice, which speaks for the local update alone.
  if (updated) _pushStudySetMetadataInBackground(set->id);
  report(updated, QStringLiteral("学习集封面已更新"), QStringLiteral("封面更新失败"));
}

QCoro::Task<void> StudySetActionCoordinator::editTagsAsync(StudySet studySet) const {
  const auto set = co_await _reloadAndVerifyAsync(studySet, QStringLiteral("编辑标签"));
  if (!set) co_return;
  const auto tags = co_await _showTagSelectionDialogAsync(set->tags);
  // Only a missing value ends the edit. An empty list is still a value and would be saved as the
  // set's new tags.
  if (!tags) co_return;
  const bool updated = co_await _controller()->updateStudySetTagsAsync(set->id, *tags);
  if (updated) _pushStudySetMetadataInBackground(set->id);
  report(updated, QStringLiteral("标签已更新"), QStringLiteral("标签更新失败"));
}

QCoro::Task<std::optional<QStringList>> StudySetActionCoordinator::_showTagSelectionDialogAsync(QStringList tagNames) {
  // The tag dialog receives the create-tag coroutine as a callback, and that one receives the
  // colour picker in the same way. The dialogs nest through these functions.
  co_return co_await TagSelectionDialog::chooseAsync(_controller(), std::move(tagNames), _showCreateTagDialogAsync);
}

QCoro::Task<std::optional<StudyTagDefinition>> StudySetActionCoordinator::_showCreateTagDialogAsync() {
  co_return co_await CreateTagDialog::createAsync(_controller(), _showTagColorPickerDialogAsync);
}

QCoro::Task<std::optional<QRgb>> StudySetActionCoordinator::_showTagColorPickerDialogAsync(QRgb color) {
  co_return co_await TagColorPickerDialog::pickAsync(color);
}

QCoro::Task<void> StudySetActionCoordinator::duplicateStudySetAsync(StudySet studySet) const {
  const auto set = co_await _reloadAndVerifyAsync(studySet, QStringLiteral("复制"));
  if (!set) co_return;
  // Suggests the current name with a suffix: 期末复习 becomes 期末复习 副本. The user may replace it before
  // the copy starts.
  const auto name = co_await StudySetDialogs::singleInputAsync(QStringLiteral("复制"), QStringLiteral("请输入副本名称"),
                                                              set->name + QStringLiteral(" 副本"),
                                                              QStringLiteral("复制学习集"));
  if (!name) co_return;
  std::optional<StudySet> copy;
  // The cancel handler stands first so that a cancel gets its own warning even where its type
  // derives from std::exception. Other exceptions leave their text in the log and show a general
  // message. A copy that ends without a result and without throwing is reported as failed further
  // down.
  try {
    copy = co_await _runCopyAsync(_controller(), set->id, *name);
  } catch (const StudySetDuplicationCancelled&) {
    Messager::warn(QStringLiteral("已取消复制"));
    co_return;
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("复制学习集失败：") + QString::fromUtf8(error.what());
    Messager::error(QStringLiteral("复制失败，请重试"));
    co_return;
  }
  report(copy.has_value(), QStringLiteral("学习集已复制，副本默认未加密"), QStringLiteral("复制失败"));
}

QCoro::Task<std::optional<StudySet>> StudySetActionCoordinator::_runCopyAsync(
    std::shared_ptr<StudyController> controller, QString sourceId, QString name) {
  // Shared with the callbacks, which the copy may call after the dialog is
  // gone: a dialog that went away for any reason cancels the copy.
  struct State {
    bool cancelRequested = false;
    double fraction = 0;
    QString message = QStringLiteral("正在准备复制");
    QPointer<StudySetCopyDialog> dialog;
  };
  // Held by shared_ptr because the cancel, progress and close callbacks all capture it and may
  // outlast this coroutine's frame.
  auto state = std::make_shared<State>();
  auto* dialog = new StudySetCopyDialog([state] {
    state->cancelRequested = true;
    // Redraws the last recorded fraction and message with the cancelling flag set, so the bar
    // stays where it was when the user cancelled.
    if (state->dialog) state->dialog->setProgress(state->fraction, state->message, true);
  });
  // Must be set before the copy starts: the callbacks read a null dialog as a cancel, so a later
  // assignment could abort the copy at its first check.
  state->dialog = dialog;
  // Detached because the copy has to run while the dialog is on screen; awaiting it here would
  // hold the copy back until showAsync ends.
  tk::detach(dialog->showAsync(), QStringLiteral("the study-set copy dialog"));
  const auto closeDialog = [state] {
    // The QPointer turns null when the dialog is destroyed, so closing after the window is gone
    // does nothing.
    if (state->dialog) state->dialog->close(std::nullopt);
  };
  try {
    auto copy = co_await controller->duplicateStudySetAsync(
        sourceId, [state] { return state->cancelRequested || !state->dialog; }, name,
        [state](double fraction, QString message) {
          // Progress that arrives after a cancel is dropped; drawing it would pass false and undo
          // the cancelling display.
          if (state->cancelRequested || !state->dialog) return;
          // Keeps the bar within 0 to 1: a reported 1.2 is stored as 1.0 and -0.1 as 0. The stored
          // value is the one the cancel callback redraws.
          state->fraction = std::clamp(fraction, 0.0, 1.0);
          state->message = message;
          state->dialog->setProgress(state->fraction, state->message, false);
        });
    closeDialog();
    co_return copy;
  } catch (...) {
    closeDialog();
    // Rethrown unchanged after closing the dialog, because duplicateStudySetAsync tells a cancel
    // from a failure by the exception's type.
    throw;
  }
}

QCoro::Task<void> StudySetActionCoordinator::moveToTrashAsync(StudySet studySet) const {
  // The password is the only hurdle here: no confirmation follows, since restoreStudySetAsync can
  // bring the set back.
  const auto set = co_await _reloadAndVerifyAsync(studySet, QStringLiteral("删除"));
  if (!set) co_return;
  report(co_await _controller()->moveStudySetToTrashAsync(set->id), QStringLiteral("已移入回收站，30 天后自动删除"), QStringLiteral("移入回收站失败"));
}

QCoro::Task<void> StudySetActionCoordinator::restoreStudySetAsync(StudySet studySet) const {
  const auto set = co_await _reloadAndVerifyAsync(studySet, QStringLiteral("恢复"));
  if (!set) co_return;
  report(co_await _controller()->restoreStudySetAsync(set->id), QStringLiteral("已恢复到学习列表"), QStringLiteral("恢复失败"));
}

QCoro::Task<void> StudySetActionCoordinator::permanentlyDeleteStudySetAsync(StudySet studySet) const {
  const auto set = co_await _reloadAndVerifyAsync(studySet, QStringLiteral("彻底删除"));
  if (!set) co_return;
  // Asked after the password, with the name from the reloaded row, so the user confirms the set as
  // it is now.
  const bool confirmed = co_await StudySetDialogs::confirmAsync(
      QStringLiteral("彻底删除学习集？"),
      QStringLiteral("“%1”及其关联文档和数据将立即删除，且不可恢复。").arg(set->name), QStringLiteral("取消"),
      QStringLiteral("确认删除"), true);
  if (!confirmed) co_return;
  report(co_await _controller()->permanentlyDeleteStudySetAsync(set->id), QStringLiteral("已彻底删除"), QStringLiteral("彻底删除失败"));
}

QCoro::Task<void> StudySetActionCoordinator::deleteLocalAfterCloudDeletedAsync(StudySet studySet) const {
  const auto set = co_await _reloadAndVerifyAsync(studySet, QStringLiteral("彻底删除"));
  if (!set) co_return;
  // Confirmation comes before the sync relation is ended; declining leaves both the local copy and
  // its relation as they were.
  const bool confirmed = co_await StudySetDialogs::confirmAsync(
      QStringLiteral("同步删除本机副本？"),
      QStringLiteral("这会删除当前设备上的“%1”及其本地文件，删除后不可恢复。").arg(set->name), QStringLiteral("取消"),
      QStringLiteral("确认删除本机"), true);
  if (!confirmed) co_return;
  // The sync relation ends first, so that the deletion is not taken for a
  // local change to send.
  if (auto sync = registeredController<SyncController>()) co_await sync->keepCloudDeletedStudySetLocalAsync(set->id);
  report(co_await _controller()->permanentlyDeleteStudySetAsync(set->id), QStringLiteral("已同步删除本机副本"), QStringLiteral("删除本机副本失败"));
}

QCoro::Task<void> StudySetActionCoordinator::enableProtectionAsync(StudySet studySet) const {
  const auto set = co_await _reloadStudySetAsync(studySet);
  // Checked on the reloaded row: if the set became protected after the menu was built, the action
  // ends quietly and the existing password is not replaced.
  if (!set || set->isProtected) co_return;
  const auto password = co_await StudySetDialogs::createPasswordAsync();
  if (!password) co_return;
  report(co_await _controller()->enableStudySetProtectionAsync(set->id, *password), QStringLiteral("已开启学习集密码保护"), QStringLiteral("开启密码保护失败"));
}

QCoro::Task<void> StudySetActionCoordinator::changeProtectionPasswordAsync(StudySet studySet) const {
  const auto set = co_await _reloadStudySetAsync(studySet);
  if (!set || !set->isProtected) co_return;
  const auto passwords = co_await StudySetDialogs::changePasswordAsync();
  if (!passwords) co_return;
  // No separate verification comes first; both entries go to the library in one call. Its single
  // bool does not tell a wrong password from a failed write, so the failure text names both.
  report(co_await _controller()->changeStudySetPasswordAsync(set->id, passwords->first, passwords->second), QStringLiteral("密码已更新"), QStringLiteral("密码校验失败或更新失败"));
}

QCoro::Task<void> StudySetActionCoordinator::disableProtectionAsync(StudySet studySet) const {
  const auto set = co_await _reloadStudySetAsync(studySet);
  if (!set || !set->isProtected) co_return;
  // This dialog only collects the password. Checking it is left to the library call below, which
  // also lifts the protection.
  const auto password = co_await StudySetDialogs::passwordAsync(
      QStringLiteral("确认取消"), QStringLiteral("请输入当前密码以取消学习集加密"), QStringLiteral("取消加密"));
  if (!password) co_return;
  report(co_await _controller()->disableStudySetProtectionAsync(set->id, *password), QStringLiteral("已取消学习集加密"), QStringLiteral("密码错误或取消失败"));
}
