/*
 * Downloads an update package, checks its SHA-256 and hands it to the platform side to install, or
 * opens its link with the system's handler instead. Both ways first turn the package's address
 * into a full URL against the server's base URL and put that result to the URL policy. A download
 * then runs in a fixed order: choose a file name, clear the target, fetch, compare the hash, set
 * the execute permission, return the path for installAsync. A refused address or a failed check
 * ends in an AppUpdateInstallException.
 */
#include "services/app_update/app_update_service.h"

#include "api/http/http_client.h"
#include "services/app_update/app_update_install_exception.h"
#include "services/app_update/update_download_folder.h"
#include "toolkit/channel/method_channel.h"
#include "utils/app_engine.h"
#include "utils/external_url_policy.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent>

namespace {

const QString kVerifyFailed = QStringLiteral("安装包校验失败，请重新下载");
const QString kDownloading = QStringLiteral("正在下载安装包...");
constexpr double kUnknownLengthProgress = 0.12;
constexpr double kProgressFloor = 0.02;

// Cuts at either separator whatever the platform: "a\b/setup.exe" gives "setup.exe", and a text
// ending in a separator gives nothing.
QString lastComponent(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.mid(std::max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\')) + 1);
}

bool isSafeFileName(const QString& name) {
  static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]{1,100}$"));
  return allowed.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

QString sha256Of(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

void makeUserExecutable(const QString& path) {
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

}  // namespace

bool AppUpdateService::_isLoopbackHost(const QString& host) { return external_url_policy::isLoopbackHost(host); }

int AppUpdateService::_effectivePort(const QUrl& url) {
  return url.port(url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1);
}

QUrl AppUpdateService::_resolveDownloadUrl(const QString& raw, const QUrl& baseUrl) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) throw AppUpdateInstallException(QStringLiteral("安装包下载地址为空"));
  QUrl url(text);
  if (!url.scheme().isEmpty()) {
    // Only a loopback address is moved to the base server, with its path and query kept; other
    // full addresses stay as they are.
    if (!_isLoopbackHost(url.host()) || baseUrl.scheme().isEmpty() || baseUrl.host().isEmpty()) return url;
    url.setScheme(baseUrl.scheme());
    url.setHost(baseUrl.host());
    const int port = _effectivePort(baseUrl);
    // With an https base that names no port, a loopback port of 9000 is replaced by 443 and so
    // left out of the URL.
    const bool isDefault = port == (baseUrl.scheme() == QLatin1String("https") ? 443 : 80);
    url.setPort(isDefault ? -1 : port);
    return url;
  }
  // A leading slash does not go back to the server's root: on a base ending in /api/, both "a.exe"
  // and "/a.exe" end up as /api/a.exe.
  QString base = baseUrl.toString();
  while (base.endsWith('/')) base.chop(1);
  return QUrl(base + (text.startsWith('/') ? QString() : QStringLiteral("/")) + text);
}

QString AppUpdateService::_resolveFileName(const AppUpdatePackage& package, const QUrl& url, const QDateTime& now) {
  const QString fromPackage = lastComponent(package.fileName);
  if (!fromPackage.isEmpty()) {
    // A given name that is refused goes straight to the timestamped name; the URL's name is tried
    // only when the package has none.
    if (isSafeFileName(fromPackage)) return fromPackage;
  } else {
    const QString fromUrl = lastComponent(url.path());
    if (isSafeFileName(fromUrl)) return fromUrl;
  }
  return QStringLiteral("vorazo_update_%1").arg(now.toMSecsSinceEpoch());
}

QCoro::Task<QString> AppUpdateService::downloadInstallerAsync(AppUpdatePackage package, Report report) {
  const QUrl url = _resolveDownloadUrl(package.downloadUrl, HttpClient::serverTransport().config().baseUrl);
  if (!external_url_policy::isAllowed(url)) {
    throw AppUpdateInstallException(QStringLiteral("安装包下载地址不安全"));
  }
  const QString target = QDir(UpdateDownloadFolder::ensure()).filePath(_resolveFileName(package, url));
  QFile::remove(target);
  report(kProgressFloor, QStringLiteral("正在连接更新服务..."), 0, std::nullopt);
  co_await PlainFileDownload::fetchAsync(url, target, downloadWaits,
                                         [&report](qint64 received, std::optional<qint64> total) {
                                           if (total) {
                                             const double share = static_cast<double>(received) / *total;
                                             // Early shares below 0.02 are held at the floor, so
                                             // the bar does not fall back from the first report.
                                             report(std::clamp(share, kProgressFloor, 1.0), kDownloading, received,
                                                    total);
                                           } else {
                                             report(kUnknownLengthProgress, kDownloading, received, std::nullopt);
                                           }
                                         });
  // The full bar comes before the hash check, which can still fail.
  report(1.0, QStringLiteral("下载完成，正在准备安装..."), 0, std::nullopt);
  co_await _verifyPackageSha256Async(target, package.sha256);
  makeUserExecutable(target);
  co_return target;
}

QCoro::Task<> AppUpdateService::_verifyPackageSha256Async(QString path, QString expected) {
  const QString wanted = expected.trimmed().toLower();
  const QString actual = co_await QtConcurrent::run([path] { return sha256Of(path); });
  // A package without a hash is refused like a mismatch, and the file is deleted before the throw.
  if (wanted.isEmpty() || actual != wanted) {
    QFile::remove(path);
    throw AppUpdateInstallException(kVerifyFailed);
  }
}

QCoro::Task<> AppUpdateService::installAsync(QString path) { co_await _installWindowsAsync(std::move(path)); }

QCoro::Task<> AppUpdateService::_installWindowsAsync(QString path) {
  const tk::MethodChannel channel(QStringLiteral("vorazo/app_update"), AppEngine::instance().messenger());
  co_await channel.invokeMethod(QStringLiteral("prepareWindowsInstall"), tk::ChannelMap{{"path", path}});
}

QCoro::Task<> AppUpdateService::openDownloadUrlAsync(AppUpdatePackage package) {
  const QUrl url = _resolveDownloadUrl(package.downloadUrl, HttpClient::serverTransport().config().baseUrl);
  // The link is opened only once the policy has passed it; a refusal and a failed launch give the
  // same message.
  if (!external_url_policy::isAllowed(url) || !QDesktopServices::openUrl(url)) {
    throw AppUpdateInstallException(QStringLiteral("无法打开升级链接"));
  }
  co_return;
}
