/*
 * Moves a study set out of and back into the app as a package: export to a chosen file, upload as
 * a cloud backup, and import of such a backup. Each public action copies the passphrase first,
 * obtains its exporter or service from a registered maker, and runs the work under a progress
 * dialog. Export and upload start from a reloaded, password-checked set; upload and import need a
 * signed-in user. Cleaning up old backups follows a finished upload, and removing a partial file
 * follows a cancelled export.
 */
#include "pages/home/study_set_action_coordinator.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>

#include "api/backup_api.h"
#include "api/http/http_client.h"
#include "controllers/auth_controller.h"
#include "import_export/export_cancelled_exception.h"
#include "import_export/export_manager.h"
#include "base/registered_controller.h"
#include "pages/home/home_icon.h"
#include "pages/home/study_set_dialogs.h"
#include "pages/home/study_set_progress_dialog.h"
#include "base/app_navigator.h"
#include "utils/platform_export_helper.h"
#include "widgets/messager.h"

namespace {

// The backups of one set that keepLatestThree deletes, in the given order:
// all but the three created last, and never the one just uploaded, however
// the server orders its list.
QStringList backupsBeyondLatestThree(const std::vector<StudySetBackupInfo>& backups, const QString& uploadedId) {
  // Sorts a copy, so the result can follow the order of the list as given. The sort is stable:
  // backups with equal creation times keep their relative order.
  auto newestFirst = backups;
  std::stable_sort(newestFirst.begin(), newestFirst.end(),
                   [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
  // Seeding the set with the upload protects it even if its creation time sorts it low. For A to
  // E, oldest to newest, with E uploaded, C, D and E are kept and A and B returned. Were A the
  // upload, A, C, D and E would be kept and only B returned.
  std::set<QString> kept = {uploadedId};
  // The bound is the smaller of 3 and the list's length, so an empty or short list is not read
  // past its end and yields nothing to delete.
  for (size_t i = 0; i < std::min<size_t>(3, newestFirst.size()); ++i) kept.insert(newestFirst[i].backupId);
  QStringList beyond;
  for (const auto& backup : backups) {
    if (!kept.contains(backup.backupId)) beyond << backup.backupId;
  }
  return beyond;
}

// What a file at a path looked like before an export, so that a cancelled
// export removes only what it wrote there.
struct ExportTargetBefore {
  explicit ExportTargetBefore(const QString& path) : path(path) {
    // Has to be taken before the exporter first touches the path; a later snapshot would count the
    // exporter's own output as the earlier state.
    const QFileInfo info(path);
    existed = info.exists();
    modified = info.lastModified();
    size = info.size();
  }
  bool isChangedNow() const {
    // Builds a new QFileInfo because one object may cache what it read. A file of 2048 bytes with
    // the same time and size as before counts as untouched; one that did not exist before counts
    // as changed as soon as it is there.
    const QFileInfo now(path);
    return now.exists() && (!existed || now.lastModified() != modified || now.size() != size);
  }
  QString path;
  bool existed = false;
  QDateTime modified;
  qint64 size = 0;
};

}  // namespace

StudySetActionCoordinator::_ProgressDialogController StudySetActionCoordinator::_showProgressDialog(QString title) {
  return StudySetProgressDialog::show(title);
}

StudySetActionCoordinator::_ProgressDialogController StudySetActionCoordinator::_showImportProgressDialog() {
  return _showProgressDialog(QStringLiteral("正在导入云备份"));
}

StudySetActionCoordinator::_ProgressDialogController StudySetActionCoordinator::_showExportDialog(
    std::function<void()> onCancel) {
  auto* dialog = new StudySetProgressDialog(QStringLiteral("正在导出学习集"), 392, QStringLiteral("准备导出..."));
  dialog->setHeader(HomeIcon::fileUpload, QStringLiteral("请稍候，正在生成导出文件"));
  // The callback is moved into the dialog, so whatever it captures must stay valid for as long as
  // the dialog can call it.
  dialog->addCancelAction(QStringLiteral("取消导出"), QStringLiteral("正在取消导出..."), std::move(onCancel));
  return StudySetProgressDialog::show(dialog);
}

QString StudySetActionCoordinator::suggestedExportFileName(const QString& studySetName, const QDateTime& at) {
  const QDate day = at.date();
  // All five values go into one arg call, which replaces the markers in a single pass. With
  // chained calls, a set name containing %2 would have that text replaced as well. Month, day and
  // hour are zero-padded to two digits, so 5 becomes 05. Minutes are left out: two exports in the
  // same hour suggest the same name.
  return QStringLiteral("%1-%2-%3-%4-%5.qv")
      .arg(studySetName, QString::number(day.year()), QStringLiteral("%1").arg(day.month(), 2, 10, QLatin1Char('0')),
           QStringLiteral("%1").arg(day.day(), 2, 10, QLatin1Char('0')),
           QStringLiteral("%1").arg(at.time().hour(), 2, 10, QLatin1Char('0')));
}

QCoro::Task<void> StudySetActionCoordinator::exportStudySetAsync(StudySet studySet) const {
  // Copied into the coroutine frame before the first suspension. After it only static members are
  // used, so the rest does not depend on the coordinator object still being there.
  const QString passphrase = _packagePassphrase;
  const auto set = co_await _reloadAndVerifyAsync(std::move(studySet), QStringLiteral("导出"));
  if (!set) co_return;
  const auto maker = registeredController<ExportManager::Maker>();
  if (!maker) {
    Messager::warn(QStringLiteral("导出功能暂不可用"));
    co_return;
  }
  const auto helper = PlatformExportHelper::current();
  // The permission is requested before a path is picked; a refusal ends the export without a
  // notice from here.
  if (!co_await helper->requestStoragePermission()) co_return;
  const auto path = co_await helper->pickExportPath(suggestedExportFileName(set->name, QDateTime::currentDateTime()));
  if (!path) co_return;
  // A false result means cancelled and stays silent. Failures other than a cancel pass through as
  // exceptions to the caller.
  if (co_await _runExportAsync(maker->make(passphrase), *set, *path)) Messager::success(QStringLiteral("导出成功"));
}

QCoro::Task<bool> StudySetActionCoordinator::_runExportAsync(std::unique_ptr<ExportManager> exporter,
                                                             StudySet studySet, QString path) {
  const ExportTargetBefore before(path);
  // Shared between the cancel button's callback, which sets it, and the exporter's check, which
  // reads it. The shared_ptr keeps the flag alive whichever side lets go last.
  const auto cancelRequested = std::make_shared<bool>(false);
  const auto dialog = _showExportDialog([cancelRequested] { *cancelRequested = true; });
  try {
    co_await dialog.closingAfterAsync(exporter->exportProject(dialog.progressCallback(), path, std::move(studySet),
                                        [cancelRequested] { return *cancelRequested; }));
    co_return true;
  } catch (const ExportCancelledException&) {
    // A cancel seen only after the package was written leaves a complete
    // file the user asked not to have.
    if (before.isChangedNow()) QFile::remove(path);
    co_return false;
  }
}

QCoro::Task<std::optional<CloudBackupUploadStrategy>>
StudySetActionCoordinator::_showCloudBackupUploadStrategyDialogAsync(int count, QString studySetName) {
  using Look = StudySetDialogs::Choice::Look;
  const auto key = co_await StudySetDialogs::chooseAsync(
      QStringLiteral("云备份已存在"),
      QStringLiteral("“%1”当前已有 %2 个云备份，请选择本次备份处理方式。").arg(studySetName, QString::number(count)),
      {{{}, QStringLiteral("取消")},
       {QStringLiteral("keepLatestThree"), QStringLiteral("保留最近3个"), Look::outline},
       {QStringLiteral("addNew"), QStringLiteral("添加新备份"), Look::primary}});
  if (!key) co_return std::nullopt;
  // Every key other than addNew becomes keepLatestThree, so a further choice in the list above
  // needs its own branch here.
  co_return *key == QStringLiteral("addNew") ? CloudBackupUploadStrategy::addNew
                                            : CloudBackupUploadStrategy::keepLatestThree;
}

QCoro::Task<bool> StudySetActionCoordinator::_ensureSignedInAsync(QString warning) {
  if (AuthController::isSignedIn()) co_return true;
  Messager::warn(warning);
  if (auto* navigator = AppNavigator::_navigatorFor()) co_await navigator->pushNamed(QStringLiteral("/login"));
  // Asked again because coming back from the login page does not show whether the user signed in.
  // Without a navigator the answer is still false.
  co_return AuthController::isSignedIn();
}

QCoro::Task<void> StudySetActionCoordinator::backupStudySetToCloudAsync(StudySet studySet) const {
  const QString passphrase = _packagePassphrase;
  const auto set = co_await _reloadAndVerifyAsync(std::move(studySet), QStringLiteral("备份到云端"));
  if (!set) co_return;
  const auto maker = registeredController<StudySetCloudBackupService::Maker>();
  // Both registrations are checked before login is requested, so a user is not sent to sign in for
  // a feature that cannot run. BackupApi is needed later to delete old backups.
  if (!maker || !registeredController<BackupApi>()) {
    Messager::warn(QStringLiteral("云备份暂不可用"));
    co_return;
  }
  if (!co_await _ensureSignedInAsync(QStringLiteral("云备份需要先登录账号"))) co_return;
  const auto service = maker->make(passphrase);
  try {
    const auto existing = co_await service->fetchBackupsByStudySetAsync(set->id);
    // With no earlier backup there is nothing to choose, so the dialog is skipped and the upload
    // simply adds one.
    auto strategy = CloudBackupUploadStrategy::addNew;
    if (!existing.empty()) {
      const auto chosen = co_await _showCloudBackupUploadStrategyDialogAsync(int(existing.size()), set->name);
      // Returns before the upload starts, so leaving the choice open changes nothing in the cloud.
      if (!chosen) co_return;
      strategy = *chosen;
    }
    const auto dialog = _showProgressDialog(QStringLiteral("正在备份到云端"));
    const auto uploaded =
        co_await dialog.closingAfterAsync(service->backupStudySetAsync(*set, dialog.progressCallback()));
    // Cleaning up only after the upload has returned means a failed upload costs no older backup,
    // and its id is then known and can be spared.
    if (strategy == CloudBackupUploadStrategy::keepLatestThree) {
      co_await _keepLatestThreeBackupsAsync(*service, set->id, uploaded.backupId);
    }
    Messager::success(QStringLiteral("云备份上传成功"));
  } catch (const std::exception& error) {
    Messager::error(HttpClient::errorMessage(error, QStringLiteral("云备份上传失败")));
  }
}

QCoro::Task<> StudySetActionCoordinator::_keepLatestThreeBackupsAsync(StudySetCloudBackupService& service,
                                                                     QString studySetId, QString uploadedBackupId) {
  // Fetched again because the caller's list dates from before the upload. The service is passed by
  // reference, which holds because the caller awaits this coroutine and keeps the service in its
  // own frame.
  const auto backups = co_await service.fetchBackupsByStudySetAsync(studySetId);
  const auto api = tk::Container::instance().find<BackupApi>();
  for (const QString& backupId : backupsBeyondLatestThree(backups, uploadedBackupId)) {
    // Awaited one at a time; an exception ends the loop and reaches the caller, with the later
    // entries still in place.
    co_await api->deleteBackupAsync(backupId);
  }
}

QCoro::Task<bool> StudySetActionCoordinator::importStudySetBackupAsync(
    StudySetBackupInfo backup, StudySetCloudBackupService::ConflictResolver resolve) const {
  const QString passphrase = _packagePassphrase;
  const auto maker = tk::Container::instance().find<StudySetCloudBackupService::Maker>();
  if (!co_await _ensureSignedInAsync(QStringLiteral("云备份需要先登录账号"))) co_return false;
  bool imported = false;
  try {
    // Making the service is inside the try too, so a failure there ends in the same error notice
    // and a false result as a failed download.
    const auto service = maker->make(passphrase);
    const auto dialog = _showImportProgressDialog();
    imported = co_await dialog.closingAfterAsync(service->importBackupAsync(std::move(backup), std::move(resolve), dialog.progressCallback()));
  } catch (...) {
    Messager::error(QStringLiteral("云备份下载失败"));
    co_return false;
  }
  // An import can also end with false without throwing; that case returns without a notice.
  if (imported) Messager::success(QStringLiteral("云备份导入成功"));
  co_return imported;
}
