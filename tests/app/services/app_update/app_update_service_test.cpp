/*
 * Checks the update download from address to installer hand-off. An address is resolved against
 * the API's base, a local file name is chosen, the file is fetched into a folder below the
 * temporary path with progress reports, and its SHA-256 must match before the path is returned.
 * The fixture plays both the file server and the native runner, so tests can corrupt, stall or
 * refuse. Failed transfers surface as TransportError, refusals by the service as
 * AppUpdateInstallException, and a runner's refusal as PlatformException.
 */
#include "services/app_update/app_update_service.h"

#include "api/http/transport_error.h"
#include "services/app_update/app_update_install_exception.h"
#include "support/app_update_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

AppUpdatePackage packageAt(const QString& url, const std::string& sha256, const QString& fileName = {}) {
  AppUpdatePackage package;
  package.platform = QStringLiteral("windows");
  package.installerType = QStringLiteral("exe");
  package.fileName = fileName;
  package.downloadUrl = url;
  package.sha256 = QString::fromStdString(sha256);
  return package;
}

TEST(AppUpdateServiceAddresses, ResolveAgainstTheBaseAddress) {
  struct Case {
    const char* raw;
    const char* base;
    const char* resolved;
  };
  const Case cases[] = {
      {"files/a.exe", "https://api.example.test//", "https://api.example.test/files/a.exe"},
      {"/files/a.exe", "https://api.example.test", "https://api.example.test/files/a.exe"},
      {" https://cdn.example.test/a.exe ", "https://api.example.test", "https://cdn.example.test/a.exe"},
      {"http://localhost:5000/files/a.exe?v=2", "https://api.example.test", "https://api.example.test/files/a.exe?v=2"},
      {"http://127.0.0.1:5000/a", "https://api.example.test:8443", "https://api.example.test:8443/a"},
      {"http://[::1]:5000/a", "http://api.example.test:80", "http://api.example.test/a"},
      {"http://0.0.0.0:5000/a", "", "http://0.0.0.0:5000/a"},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(AppUpdateService::_resolveDownloadUrl(item.raw, QUrl(item.base)).toString(), item.resolved) << item.raw;
  }
  EXPECT_THROW(AppUpdateService::_resolveDownloadUrl("  ", QUrl("https://api.example.test")),
               AppUpdateInstallException);
}

TEST(AppUpdateServiceAddresses, TheClientChoosesASafeFileName) {
  // A fixed time makes the fallback name predictable, since it ends in these milliseconds.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000123);
  struct Case {
    const char* fileName;
    const char* url;
    const char* chosen;
  };
  // Both kinds of slash separate folders and the last part counts, so the first case leaves
  // Setup-2.3.exe. The address supplies a name just when the package has none: ".." falls to the
  // timestamp name although its address ends in ok.exe. So do names with a space, an apostrophe or
  // Chinese characters.
  const Case cases[] = {
      {" dir\\sub/Setup-2.3.exe ", "https://h/x", "Setup-2.3.exe"},
      {"", "https://h/files/app_2.exe", "app_2.exe"},
      {"", "https://h/files/", "vorazo_update_1700000000123"},
      {"..", "https://h/files/ok.exe", "vorazo_update_1700000000123"},
      {"a/.", "https://h/files/ok.exe", "vorazo_update_1700000000123"},
      {"安装 包.exe", "https://h/x", "vorazo_update_1700000000123"},
      {"it's.exe", "https://h/x", "vorazo_update_1700000000123"},
  };
  for (const Case& item : cases) {
    AppUpdatePackage package;
    package.fileName = QString::fromUtf8(item.fileName);
    EXPECT_EQ(AppUpdateService::_resolveFileName(package, QUrl(item.url), now), item.chosen) << item.fileName;
  }
}

class AppUpdateServiceTest : public tk::test::AppUpdateFixture {
 protected:
  struct Report {
    double progress;
    QString message;
    qint64 received;
    std::optional<qint64> total;
  };
  // Runs the download to its end and appends its progress to reports, which is not cleared between
  // downloads in one test.
  QString download(const AppUpdatePackage& package) {
    return run(service.downloadInstallerAsync(
        package, [this](double progress, const QString& message, qint64 received, std::optional<qint64> total) {
          reports.push_back({progress, message, received, total});
        }));
  }
  QString folder() const { return QDir(temp.path()).filePath("vorazo_updates"); }

  AppUpdateService service;
  std::vector<Report> reports;
};

TEST_F(AppUpdateServiceTest, DownloadsVerifiesAndMakesTheInstallerExecutableWithoutTheBearer) {
  // Signing in first gives the client a bearer it could send, without which the missing
  // Authorization header below would prove nothing.
  signIn();
  const std::string sha = serveFile("setup.exe", 3 * 1024 * 1024);
  const QString path = download(packageAt(filesUrl("setup.exe"), sha, "folder/setup.exe"));
  EXPECT_EQ(path, QDir(folder()).filePath("setup.exe"));
  EXPECT_EQ(QFileInfo(path).size(), 3 * 1024 * 1024);
  EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ExeOwner);
  EXPECT_EQ(QFileInfo(folder()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
  EXPECT_FALSE(filesListenerSawAuthorization());
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().progress, 0.02);
  EXPECT_EQ(reports.front().message, "正在连接更新服务...");
  // The last report announces the install, so the one before it is the final chunk. The size check
  // above keeps this index in range.
  const Report& chunk = reports[reports.size() - 2];
  EXPECT_EQ(chunk.message, "正在下载安装包...");
  EXPECT_EQ(chunk.received, 3 * 1024 * 1024);
  EXPECT_EQ(chunk.total, 3 * 1024 * 1024);
  EXPECT_DOUBLE_EQ(chunk.progress, 1.0);
  EXPECT_EQ(reports.back().message, "下载完成，正在准备安装...");
}

TEST_F(AppUpdateServiceTest, WithoutALengthTheProgressStaysAtItsMark) {
  // A chunked answer carries no length, so no share can be worked out: total is empty and progress
  // stays at 0.12 while received still counts the bytes.
  const std::string sha = serveFile("setup.exe", 4096, {{"chunked", true}});
  download(packageAt(filesUrl("setup.exe"), sha));
  const Report& chunk = reports[reports.size() - 2];
  EXPECT_EQ(chunk.progress, 0.12);
  EXPECT_EQ(chunk.received, 4096);
  EXPECT_EQ(chunk.total, std::nullopt);
}

TEST_F(AppUpdateServiceTest, ADigestThatDiffersOrIsMissingDeletesTheFile) {
  const std::string sha = serveFile("setup.exe", 4096, {{"corrupt", true}});
  // The first pass has a digest that does not fit the bytes sent, the second has none at all; a
  // missing digest must not skip the check.
  for (const std::string& expected : {sha, std::string()}) {
    try {
      download(packageAt(filesUrl("setup.exe"), expected));
      ADD_FAILURE() << "the download was accepted";
    } catch (const AppUpdateInstallException& failure) {
      EXPECT_EQ(failure.message, "安装包校验失败，请重新下载");
    }
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath("setup.exe")));
  }
}

TEST_F(AppUpdateServiceTest, FailedTransfersLeaveNoPartialFile) {
  // Cuts the wait for a silent server to 400 ms, since the stalled file stops after 1 MiB of 2 and
  // would otherwise hold the test for the normal limit.
  service.downloadWaits.receive = std::chrono::milliseconds(400);
  const std::string sha = serveFile("stall.exe", 2 * 1024 * 1024, {{"stallAfterBytes", 1024 * 1024}});
  serveFile("gone.exe", 10, {{"status", 404}});
  for (const char* name : {"stall.exe", "gone.exe"}) {
    EXPECT_THROW(download(packageAt(filesUrl(name), sha)), TransportError) << name;
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(name))) << name;
  }
}

TEST_F(AppUpdateServiceTest, RelativeAndLoopbackAddressesArriveAtTheApiOrigin) {
  const std::string sha = serveFile("setup.exe", 100);
  for (const QString& url : {QStringLiteral("files/setup.exe"), QStringLiteral("/files/setup.exe"),
                             QStringLiteral("http://localhost:5000/files/setup.exe")}) {
    download(packageAt(url, sha));
  }
  EXPECT_EQ(server().requestsTo("/files/setup.exe", "api").size(), 3u);
}

TEST_F(AppUpdateServiceTest, RefusesPlainHttpAwayFromLoopbackAndAForeignFolder) {
  // The exception type tells a refusal by the service from a failed connection, which would be a
  // TransportError.
  EXPECT_THROW(download(packageAt("http://updates.example.test/setup.exe", "ab")), AppUpdateInstallException);
  const QString elsewhere = QDir(temp.path()).filePath("elsewhere");
  QDir().mkpath(elsewhere);
  // The update folder is made a link to another directory before the service uses it; the download
  // must fail and write nothing through the link.
  ASSERT_TRUE(QFile::link(elsewhere, folder()));
  const std::string sha = serveFile("setup.exe", 100);
  EXPECT_THROW(download(packageAt(filesUrl("setup.exe"), sha)), AppUpdateInstallException);
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(AppUpdateServiceTest, HandsThePathToTheRunnerAndRaisesItsRefusal) {
  run(service.installAsync(QStringLiteral("/tmp/x/setup.exe")));
  ASSERT_EQ(handOffs.size(), 1u);
  EXPECT_EQ(handOffs[0].method, "prepareWindowsInstall");
  EXPECT_EQ(handOffs[0].arguments, tk::ChannelValue(tk::ChannelMap{{"path", QStringLiteral("/tmp/x/setup.exe")}}));
  refuseHandOff = true;
  EXPECT_THROW(run(service.installAsync(QStringLiteral("/tmp/x/setup.exe"))), tk::PlatformException);
}

}  // namespace
