/*
 * Declares the observable state of the update dialog and the operations that drive it. A view can
 * subscribe to one field or to changed(), then ask shouldShowUpdateDialog() whether to appear.
 * Checks fill updateInfo, which the download, ignore and dismiss calls then act on.
 */
#pragma once

#include "api/models/app_update_info.h"
#include "services/app_update/app_update_service.h"
#include "toolkit/rx/rx.h"
#include "toolkit/rx/signal.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The application update for the whole run: the launch check, the manual
// check, download and hand-off, and what the update dialog shows. Each
// field notifies its own subscribers, and changed() fires after any of
// them changes.
class AppUpdateController : public std::enable_shared_from_this<AppUpdateController> {
 public:
  // The pauses keep short steps visible in the dialog; promptInterval spaces out the launch
  // prompts.
  struct Timing {
    std::chrono::milliseconds checkStepPause{260};
    std::chrono::milliseconds beforeDownloadPause{80};
    std::chrono::hours promptInterval{24};
  };

  AppUpdateController();

  tk::Rx<QString> currentVersion{QStringLiteral("1.0.0")};
  tk::Rx<qint64> buildNumber{1};
  tk::Rx<bool> isChecking{false};
  tk::Rx<bool> isDownloading{false};
  tk::Rx<double> progress{0};
  tk::Rx<int> stepIndex{0};
  tk::Rx<QString> statusText;
  tk::Rx<qint64> receivedBytes{0};
  // Empty while the size is unknown, which is different from a size of zero.
  tk::Rx<std::optional<qint64>> totalBytes;
  tk::Rx<std::optional<AppUpdateInfo>> updateInfo;
  tk::Rx<QString> errorText;
  tk::Rx<bool> manualChecked{false};
  tk::Rx<bool> autoPrompted{false};

  tk::Signal<>& changed() { return _changed; }

  Timing timing;
  // Source of the current time for the check stamps; replacing it makes the prompt interval
  // controllable.
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
  AppUpdateService service;

  void onInit();
  QCoro::Task<> loadPackageInfoAsync();
  QCoro::Task<> checkUpdateOnLaunchAsync();
  QCoro::Task<> checkUpdateAsync();
  QCoro::Task<> downloadAndInstallUpdateAsync();
  QCoro::Task<> ignoreCurrentVersionAsync();
  void dismissUpdateDialog();
  bool shouldShowUpdateDialog() const;

  static QString _versionKey(const AppUpdateInfo& info);
  static QString _formatBytes(qint64 bytes);
  static QString _formatDownloadMessage(const QString& message, qint64 received, std::optional<qint64> total);
  static bool _shouldOpenExternalLink(const AppUpdatePackage& package);

 private:
  // Defined in the .cpp file, so it can be instantiated only there.
  template <typename T>
  void watch(tk::Rx<T>& field);
  QCoro::Task<bool> _shouldAutoPromptAsync();
  void _clearDialogState();
  void _onDownloadProgress(double value, const QString& message, qint64 received, std::optional<qint64> total);
  QCoro::Task<> _installPackageAsync(AppUpdatePackage package);

  tk::Signal<> _changed;
  // Declared last and therefore destroyed first, while the fields and _changed that the callbacks
  // use still exist.
  std::vector<tk::Subscription> _watches;
};
