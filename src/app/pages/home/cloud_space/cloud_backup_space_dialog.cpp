/*
 * Lists the account's cloud backups in a dialog and lets the user import or delete each one.
 * openAsync admits one opening at a time, requires a signed-in user and loads the list before the
 * dialog is shown. The fields for the backups, loading, error and busy row are the whole view
 * state: a method changes them and then calls _rebuild, which makes the content anew. The work
 * runs in coroutines that may outlast the dialog, so they hold a QPointer to it and test that
 * after an await before touching members.
 */
#include "pages/home/cloud_space/cloud_backup_space_dialog.h"

#include "api/backup_api.h"
#include "controllers/auth_controller.h"
#include "pages/home/cloud_space/cloud_space_bytes.h"
#include "pages/home/cloud_space/cloud_space_dialog_guard.h"
#include "pages/home/cloud_space/cloud_space_list_card.h"
#include "pages/home/cloud_space/cloud_space_state_message.h"
#include "pages/home/cloud_space/cloud_space_text_button.h"
#include "pages/home/study_set_dialogs.h"
#include "pages/home/study_set_visuals.h"
#include "base/app_navigator.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "widgets/messager.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr char32_t kError = 0xe000, kInbox = 0xe156;
constexpr QRgb kRed = 0xFFE5484D;
const QString kRefreshFailed = QStringLiteral("云备份列表刷新失败");

}  // namespace

CloudBackupSpaceDialog::CloudBackupSpaceDialog(StudySetActionCoordinator coordinator, std::shared_ptr<BackupApi> api,
                                               std::function<void()> afterDeletion, QWidget* parent)
    : CloudSpaceDialogFrame(icon, QColor::fromRgba(accent), QStringLiteral("云备份空间"),
                            QStringLiteral("查看手动保存的 .qv 历史版本，支持导入到本机或删除云备份。"), 720, 0.7, parent),
      _coordinator(std::move(coordinator)),
      _api(std::move(api)),
      _afterDeletion(std::move(afterDeletion)) {
  setObjectName(QStringLiteral("cloudBackupSpaceDialog"));
  _rebuild();
}

QCoro::Task<> CloudBackupSpaceDialog::openAsync(StudySetActionCoordinator coordinator,
                                                std::function<void()> afterDeletion) {
  if (!CloudSpaceDialogGuard::begin()) co_return;
  // Lives until the coroutine ends, so it spans the awaits below as well as every early return.
  const CloudSpaceDialogGuard::Release release;
  if (!AuthController::isSignedIn()) {
    Messager::warn(QStringLiteral("云备份空间需要先登录账号"));
    // The login page is opened and this call ends; the dialog does not open by itself after
    // signing in.
    if (auto* navigator = AppNavigator::_navigatorFor()) navigator->pushNamed(QStringLiteral("/login"));
    co_return;
  }
  const auto api = tk::Container::instance().find<BackupApi>();
  QPointer<CloudBackupSpaceDialog> dialog =
      new CloudBackupSpaceDialog(std::move(coordinator), api, std::move(afterDeletion));
  // Awaited before showing, so the dialog first appears with its rows or with the empty or error
  // message.
  co_await dialog->refreshBackupsAsync();
  if (!dialog) co_return;
  co_await dialog->showAsync();
}

// A failed fetch keeps the earlier backups and only records the error. Since _rebuild prefers rows
// to messages, the loading and error texts appear only while the list is empty.
QCoro::Task<> CloudBackupSpaceDialog::refreshBackupsAsync() {
  QPointer<CloudBackupSpaceDialog> self(this);
  _loading = true;
  _error.clear();
  _rebuild();
  try {
    auto backups = co_await _api->fetchStudySetBackupsAsync();
    // The dialog may have been destroyed during the fetch; the catch block needs the same test,
    // because a failure also arrives after the await.
    if (!self) co_return;
    _backups = std::move(backups);
  } catch (const std::exception&) {
    if (!self) co_return;
    _error = kRefreshFailed;
  }
  _loading = false;
  _rebuild();
}

void CloudBackupSpaceDialog::_rebuild() {
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (_backups.empty()) {
    column->addWidget(_buildState());
  } else {
    for (const StudySetBackupInfo& backup : _backups) column->addWidget(_buildRow(backup));
  }
  column->addStretch(1);
  setContent(list);
}

// Called for an empty list only. Loading is tested first, then the error, so the text for an empty
// space appears only after a fetch that did not fail.
QWidget* CloudBackupSpaceDialog::_buildState() {
  const QColor colour = QColor::fromRgba(accent);
  if (_loading) {
    return new CloudSpaceStateMessage(0, QStringLiteral("正在刷新云备份空间"),
                                      QStringLiteral("请稍候，正在读取账号下的云备份版本。"), colour, true);
  }
  if (!_error.isEmpty()) return new CloudSpaceStateMessage(kError, kRefreshFailed, _error, QColor::fromRgba(kRed), false);
  return new CloudSpaceStateMessage(kInbox, QStringLiteral("云备份空间为空"),
                                    QStringLiteral("在学习集菜单中使用“备份到云端”后，会在这里看到历史版本。"), colour,
                                    false);
}

QWidget* CloudBackupSpaceDialog::_buildRow(const StudySetBackupInfo& backup) {
  // Only the row being worked on has its buttons disabled; with no busy id the comparison is false
  // for every row.
  const bool busy = _busyBackupId == backup.backupId;
  auto* import = new CloudSpaceTextButton(QStringLiteral("导入到本机"), QColor::fromRgba(accent));
  import->setObjectName(QStringLiteral("cloudBackupImport"));
  import->setEnabled(!busy);
  // The backup is captured by value, because _backups can be replaced or shortened while the row
  // still exists.
  connect(import, &QPushButton::clicked, this,
          [this, backup] { tk::detach(_importAsync(backup), QStringLiteral("importing a cloud backup")); });
  auto* remove = new CloudSpaceTextButton(QStringLiteral("删除云备份"), QColor::fromRgba(kRed));
  remove->setObjectName(QStringLiteral("cloudBackupDelete"));
  remove->setEnabled(!busy);
  connect(remove, &QPushButton::clicked, this,
          [this, backup] { tk::detach(_confirmDeleteAsync(backup), QStringLiteral("deleting a cloud backup")); });
  auto* row = new CloudSpaceListCard(QColor::fromRgba(accent), backup.sourceStudySetName,
                                     QStringLiteral("备份时间：") + StudySetVisuals::formatDateTime(backup.createdAt),
                                     {formatCloudSpaceBytes(backup.sizeBytes)}, {import, remove});
  row->setProperty("backupId", backup.backupId);
  return row;
}

// There is one busy mark for the whole list, so setting it for another row takes it away from the
// previous one.
void CloudBackupSpaceDialog::_setBusy(std::optional<QString> backupId) {
  _busyBackupId = std::move(backupId);
  _rebuild();
}

// Clears the mark only if it still belongs to this backup. If an import of A is followed by a
// deletion of B, the mark is B's, and A's end leaves it in place.
void CloudBackupSpaceDialog::_clearBusyIf(const QString& backupId) {
  if (_busyBackupId == backupId) _setBusy(std::nullopt);
}

// Takes the backup by value so that it lives in the coroutine across the awaits.
QCoro::Task<> CloudBackupSpaceDialog::_importAsync(StudySetBackupInfo backup) {
  QPointer<CloudBackupSpaceDialog> self(this);
  // Copied before the backup is moved into the coordinator, as the id is needed again at the end.
  const QString id = backup.backupId;
  _setBusy(id);
  const bool imported =
      co_await _coordinator.importStudySetBackupAsync(std::move(backup), &_showImportConflictResolutionDialogAsync);
  if (!self) co_return;
  if (imported) co_await refreshBackupsAsync();
  // Tested again because the refresh is a further await during which the dialog can go away.
  if (self) _clearBusyIf(id);
}

QCoro::Task<> CloudBackupSpaceDialog::_confirmDeleteAsync(StudySetBackupInfo backup) {
  QPointer<CloudBackupSpaceDialog> self(this);
  const bool confirmed = co_await StudySetDialogs::confirmAsync(
      QStringLiteral("删除云备份"),
      QStringLiteral("确认删除“%1”的这个云备份版本吗？").arg(backup.sourceStudySetName), QStringLiteral("取消"),
      QStringLiteral("删除"), true);
  // The dialog can disappear while the question is open, so a confirmed answer alone is not enough
  // to go on.
  if (!confirmed || !self) co_return;
  const QString id = backup.backupId;
  _setBusy(id);
  try {
    co_await _api->deleteBackupAsync(id);
    if (!self) co_return;
    Messager::success(QStringLiteral("云备份已删除"));
    if (_afterDeletion) _afterDeletion();
    // Removes the row locally, so a deletion needs no new fetch while other backups remain.
    std::erase_if(_backups, [&id](const StudySetBackupInfo& listed) { return listed.backupId == id; });
    _rebuild();
    // Once the list is empty it is fetched again. refreshBackupsAsync handles its own fetch
    // errors, so a failure there is not reported as a failed deletion.
    if (_backups.empty()) co_await refreshBackupsAsync();
  } catch (const std::exception&) {
    if (!self) co_return;
    Messager::error(QStringLiteral("云备份删除失败"));
  }
  // Reached after success and failure alike, so the row's buttons do not stay disabled when the
  // deletion fails.
  if (self) _clearBusyIf(id);
}

// Passed to the coordinator as the callback that asks what to do about a project name already in
// use.
QCoro::Task<std::optional<ImportConflictResolution>> CloudBackupSpaceDialog::_showImportConflictResolutionDialogAsync(
    QString projectName) {
  using Look = StudySetDialogs::Choice::Look;
  const auto key = co_await StudySetDialogs::chooseAsync(
      QStringLiteral("项目 \"%1\" 已存在").arg(projectName), QStringLiteral("请选择导入方式"),
      {{{}, QStringLiteral("取消")},
       {QStringLiteral("importAsCopy"), QStringLiteral("另存为副本"), Look::outline},
       {QStringLiteral("overwrite"), QStringLiteral("覆盖现有"), Look::danger}});
  // No key means that no way of importing was chosen, which the caller receives as nullopt.
  if (!key) co_return std::nullopt;
  // Any key other than overwrite counts as a copy, so a further choice in the list above needs its
  // own branch here.
  co_return *key == QStringLiteral("overwrite") ? ImportConflictResolution::overwrite
                                               : ImportConflictResolution::importAsCopy;
}
