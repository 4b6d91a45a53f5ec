#pragma once

#include "api/models/app_update_package.h"
#include "api/http/plain_file_download.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Download, verification, external opening and the hand-off of an update
// installer. Holds no state of an update; failures with a text for the user
// are AppUpdateInstallException.
class AppUpdateService {
 public:
  using Report = std::function<void(double progress, const QString& message, qint64 receivedBytes,
                                    std::optional<qint64> totalBytes)>;

  PlainFileDownload::Waits downloadWaits;

  // The path of the verified, user-executable installer.
  QCoro::Task<QString> downloadInstallerAsync(AppUpdatePackage package, Report report);
  QCoro::Task<> installAsync(QString path);
  QCoro::Task<> openDownloadUrlAsync(AppUpdatePackage package);

  // The address against the server's base address: relative ones are
  // appended to it, loopback ones move onto its scheme, host and port.
  static QUrl _resolveDownloadUrl(const QString& raw, const QUrl& baseUrl);
  // The name the installer is saved under. It ends up in a file path and
  // in the runner's process arguments, so only names made of
  // [A-Za-z0-9._-] are taken from the server; any other gives
  // "vorazo_update_" and the milliseconds.
  static QString _resolveFileName(const AppUpdatePackage& package, const QUrl& url,
                                  const QDateTime& now = QDateTime::currentDateTime());
  static bool _isLoopbackHost(const QString& host);
  static int _effectivePort(const QUrl& url);

 private:
  static QCoro::Task<> _verifyPackageSha256Async(QString path, QString expected);
  static QCoro::Task<> _installWindowsAsync(QString path);
};
