/*
 * Runs the update from check to installer and mirrors each stage into observable fields that the
 * dialog reads. The launch check is silent and publishes a result only when the user should be
 * prompted; the manual check shows its steps and reports any outcome. Both leave their result in
 * updateInfo, from which the download takes its package. isChecking and isDownloading keep checks
 * and downloads from overlapping, and _clearDialogState returns the dialog's fields to their idle
 * values.
 */
#include "controllers/app_update_controller.h"

#include "api/app_update_api.h"
#include "api/http/http_client.h"
#include "middlewares/local_storage.h"
#include "toolkit/async/detach.h"
#include "utils/package_info.h"

#include <QCoroTimer>

namespace {

const QString kChecking = QStringLiteral("正在检查最新版本...");

// Text that is not a whole number counts as build 0: " 45 " gives 45, "45a" gives 0.
qint64 buildNumberOf(const QString& text) {
  bool ok = false;
  const qint64 number = text.trimmed().toLongLong(&ok);
  return ok ? number : 0;
}

}  // namespace

AppUpdateController::AppUpdateController() {
  // Set before the subscriptions exist, so construction itself does not fire changed(). A new
  // observable field needs its own watch() line below, or changed() will miss it.
  statusText.set(kChecking);
  watch(currentVersion);
  watch(buildNumber);
  watch(isChecking);
  watch(isDownloading);
  watch(progress);
  watch(stepIndex);
  watch(statusText);
  watch(receivedBytes);
  watch(totalBytes);
  watch(updateInfo);
  watch(errorText);
  watch(manualChecked);
  watch(autoPrompted);
}

template <typename T>
void AppUpdateController::watch(tk::Rx<T>& field) {
  // The returned subscription is stored so that it lives as long as the controller, whose address
  // the callback captures.
  _watches.push_back(field.subscribe([this](const T&) { _changed.notify(); }));
}

void AppUpdateController::onInit() { tk::detach(loadPackageInfoAsync(), QStringLiteral("reading the package version")); }

QCoro::Task<> AppUpdateController::loadPackageInfoAsync() {
  const PackageInfo info = PackageInfo::current();
  // An empty version keeps the previous value, initially "1.0.0", while the build number is
  // overwritten in any case, with 0 if unreadable.
  if (!info.version.isEmpty()) currentVersion.set(info.version);
  buildNumber.set(buildNumberOf(info.buildNumber));
  co_return;
}

QCoro::Task<> AppUpdateController::checkUpdateOnLaunchAsync() {
  if (isChecking.value() || isDownloading.value()) co_return;
  // shared_from_this() throws when no shared_ptr owns the controller, so it must be created
  // through one.
  const auto self = shared_from_this();
  co_await loadPackageInfoAsync();
  try {
    const AppUpdateInfo info = co_await AppUpdateApi::checkUpdateAsync(currentVersion.value(), buildNumber.value());
    if (!info.hasUpdate) {
      // An answer without an update still counts as a check and moves the time stamp; a request
      // that throws does not.
      co_await LocalStorage::saveLastUpdateAutoCheckAtAsync(clock());
      co_return;
    }
    const bool due = co_await _shouldAutoPromptAsync();
    const bool ignored = co_await LocalStorage::isUpdateVersionIgnoredAsync(_versionKey(info));
    // A forced update ignores both the skipped version and the prompt interval.
    if (!info.isForceUpdate && (ignored || !due)) co_return;
    updateInfo.set(info);
    errorText.set({});
    manualChecked.set(false);
    autoPrompted.set(true);
  } catch (const std::exception&) {
    // A launch check that fails stays silent: the user did not ask for it.
  }
}

QCoro::Task<bool> AppUpdateController::_shouldAutoPromptAsync() {
  const std::optional<QDateTime> last = co_await LocalStorage::getLastUpdateAutoCheckAtAsync();
  const QDateTime now = clock();
  // With the 24-hour default, a last check 25 hours ago is due and one 23 hours ago is not; no
  // stored time counts as due. The stamp is rewritten in both cases, so the interval runs from the
  // last check, not from the last prompt.
  const bool due = !last || last->msecsTo(now) >= std::chrono::milliseconds(timing.promptInterval).count();
  co_await LocalStorage::saveLastUpdateAutoCheckAtAsync(now);
  co_return due;
}

QCoro::Task<> AppUpdateController::checkUpdateAsync() {
  if (isChecking.value() || isDownloading.value()) co_return;
  const auto self = shared_from_this();
  updateInfo.set(std::nullopt);
  errorText.set({});
  manualChecked.set(false);
  autoPrompted.set(false);
  isChecking.set(true);
  stepIndex.set(0);
  statusText.set(kChecking);
  try {
    co_await loadPackageInfoAsync();
    co_await QCoro::sleepFor(timing.checkStepPause);
    stepIndex.set(1);
    statusText.set(QStringLiteral("正在获取版本信息..."));
    const AppUpdateInfo info = co_await AppUpdateApi::checkUpdateAsync(currentVersion.value(), buildNumber.value());
    co_await LocalStorage::saveLastUpdateAutoCheckAtAsync(clock());
    stepIndex.set(2);
    statusText.set(QStringLiteral("正在对比版本..."));
    co_await QCoro::sleepFor(timing.checkStepPause);
    // Published even when there is no update: together with manualChecked it lets the dialog say
    // that the version is current.
    updateInfo.set(info);
    manualChecked.set(true);
  } catch (const std::exception& failure) {
    errorText.set(HttpClient::errorMessage(failure, QStringLiteral("检查更新失败，请稍后重试")));
  }
  // Placed after the handler so that success and failure both release the guard.
  isChecking.set(false);
}

QCoro::Task<> AppUpdateController::downloadAndInstallUpdateAsync() {
  // A copy, so the download does not depend on updateInfo staying set while it is awaited.
  const std::optional<AppUpdatePackage> package = updateInfo.value() ? updateInfo.value()->package : std::nullopt;
  if (!package) {
    errorText.set(QStringLiteral("当前平台暂不支持在线安装，请稍后重试"));
    co_return;
  }
  if (isDownloading.value()) co_return;
  const auto self = shared_from_this();
  isDownloading.set(true);
  errorText.set({});
  // A small non-zero start, so the bar shows movement before the first progress report.
  progress.set(0.02);
  receivedBytes.set(0);
  totalBytes.set(package->fileSizeBytes);
  statusText.set(QStringLiteral("正在连接更新服务..."));
  try {
    co_await _installPackageAsync(*package);
  } catch (const std::exception& failure) {
    errorText.set(HttpClient::errorMessage(failure, QStringLiteral("下载安装失败，请稍后重试")));
  }
  isDownloading.set(false);
}

QCoro::Task<> AppUpdateController::_installPackageAsync(AppUpdatePackage package) {
  // Such packages are handed to openDownloadUrlAsync, and nothing is downloaded or installed by
  // this controller.
  if (_shouldOpenExternalLink(package)) {
    co_await service.openDownloadUrlAsync(package);
    co_return;
  }
  co_await QCoro::sleepFor(timing.beforeDownloadPause);
  const QString path = co_await service.downloadInstallerAsync(
      package, [this](double value, const QString& message, qint64 received, std::optional<qint64> total) {
        _onDownloadProgress(value, message, received, total);
      });
  progress.set(1.0);
  statusText.set(QStringLiteral("下载完成，正在退出应用并启动安装程序..."));
  co_await service.installAsync(path);
}

void AppUpdateController::_onDownloadProgress(double value, const QString& message, qint64 received,
                                              std::optional<qint64> total) {
  progress.set(value);
  receivedBytes.set(received);
  // A report without a total keeps the earlier one, at first the size the package declared. The
  // message is formatted last, from the updated fields.
  if (total) totalBytes.set(total);
  statusText.set(_formatDownloadMessage(message, receivedBytes.value(), totalBytes.value()));
}

QCoro::Task<> AppUpdateController::ignoreCurrentVersionAsync() {
  const std::optional<AppUpdateInfo> info = updateInfo.value();
  if (!info || info->isForceUpdate) co_return;
  const auto self = shared_from_this();
  co_await LocalStorage::saveIgnoredUpdateVersionAsync(_versionKey(*info));
  _clearDialogState();
}

// A running download or a forced update keeps the dialog open.
void AppUpdateController::dismissUpdateDialog() {
  if (isDownloading.value()) return;
  if (updateInfo.value() && updateInfo.value()->hasUpdate && updateInfo.value()->isForceUpdate) return;
  _clearDialogState();
}

// The last condition covers a manual check that found nothing new; after a launch check, such a
// result is not even published.
bool AppUpdateController::shouldShowUpdateDialog() const {
  const auto& info = updateInfo.value();
  return isChecking.value() || isDownloading.value() || !errorText.value().isEmpty() || (info && info->hasUpdate) ||
         (manualChecked.value() && info);
}

void AppUpdateController::_clearDialogState() {
  isChecking.set(false);
  updateInfo.set(std::nullopt);
  errorText.set({});
  manualChecked.set(false);
  autoPrompted.set(false);
  progress.set(0);
  receivedBytes.set(0);
  totalBytes.set(std::nullopt);
  stepIndex.set(0);
  statusText.set(kChecking);
}

// Identifies the version a user chose to skip, for example "windows:2.1.0+45". The build number is
// part of it, so build 46 of the same version prompts again.
QString AppUpdateController::_versionKey(const AppUpdateInfo& info) {
  const QString platform = info.package ? info.package->platform : QStringLiteral("windows");
  return QStringLiteral("%1:%2+%3").arg(platform, info.latestVersion).arg(info.latestBuildNumber);
}

QString AppUpdateController::_formatBytes(qint64 bytes) {
  if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
  if (bytes < 1048576) return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(bytes / 1024.0 / 1024.0, 0, 'f', 1);
}

// With 1536 of 3145728 bytes it appends "1.5 KB / 3.0 MB". A missing or zero total shows the
// received amount alone, and before the first byte the message stands by itself.
QString AppUpdateController::_formatDownloadMessage(const QString& message, qint64 received,
                                                    std::optional<qint64> total) {
  if (received < 1) return message;
  if (total && *total > 0) return message + " " + _formatBytes(received) + " / " + _formatBytes(*total);
  return message + " 已下载 " + _formatBytes(received);
}

// The comparison ignores case, so "Store" and "URL" match as well.
bool AppUpdateController::_shouldOpenExternalLink(const AppUpdatePackage& package) {
  const QString type = package.installerType.toLower();
  return type == QLatin1String("store") || type == QLatin1String("url");
}
