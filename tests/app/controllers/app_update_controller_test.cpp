/*
 * Takes the update controller through launch checks, manual checks, ignoring a version, and
 * downloading an installer that is handed to the runner. A test sets the server's answer with
 * offer, a check puts it into the controller, and the download then works from that held update. A
 * fixed clock makes the once-a-day rule exact. The last two tests call the static text helpers
 * directly and need no server.
 */
#include "controllers/app_update_controller.h"

#include "middlewares/local_storage.h"
#include "support/app_update_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using tk::test::run;

// A fixed time lets the saved check time be compared for equality and puts the daily limit exactly
// on its boundary.
const QDateTime kNow = QDateTime(QDate(2026, 12, 17), QTime(9, 30));

tk::Json updateAnswer(bool forced = false, const tk::Json& package = nullptr) {
  tk::Json answer = {{"hasUpdate", true},     {"isForceUpdate", forced}, {"latestVersion", "2.3.0"},
                     {"latestBuildNumber", 57}, {"releaseNotes", {"快一点"}}, {"currentVersion", "1.0.0"}};
  // The package key is left out altogether when none is given, which is how the tests offer an
  // update that cannot be installed here.
  if (!package.is_null()) answer["package"] = package;
  return answer;
}

class AppUpdateControllerTest : public tk::test::AppUpdateFixture {
 protected:
  void SetUp() override {
    AppUpdateFixture::SetUp();
    // Both timing values are zero so that the tests spend no time on them.
    controller->timing = {0ms, 0ms};
    controller->clock = [] { return kNow; };
  }
  void offer(const tk::Json& answer) { server().control("update", answer); }
  // Stores a last check that lies the given span before the fixed clock, so 24h is a difference of
  // exactly one day.
  void lastCheckedAgo(std::chrono::seconds ago) {
    run(LocalStorage::saveLastUpdateAutoCheckAtAsync(kNow.addSecs(-ago.count())));
  }
  tk::Json installerPackage(const std::string& name, int size, const tk::Json& knobs = tk::Json::object()) {
    // The file must be served first because its digest goes into the answer. The knobs pass
    // through to the file server, which can then damage or stall the transfer.
    const std::string sha = serveFile(name, size, knobs);
    return {{"platform", "windows"}, {"installerType", "exe"}, {"fileName", name},
            {"downloadUrl", filesUrl(name).toStdString()}, {"sha256", sha}};
  }

  std::shared_ptr<AppUpdateController> controller = std::make_shared<AppUpdateController>();
};

TEST_F(AppUpdateControllerTest, TheLaunchCheckPromptsAtMostOnceADay) {
  offer(updateAnswer());
  // One minute short of a day gives no prompt, while exactly 24 hours does, so the limit itself
  // counts as a day passed.
  lastCheckedAgo(23h + 59min);
  run(controller->checkUpdateOnLaunchAsync());
  EXPECT_FALSE(controller->shouldShowUpdateDialog());
  lastCheckedAgo(24h);
  run(controller->checkUpdateOnLaunchAsync());
  EXPECT_TRUE(controller->shouldShowUpdateDialog());
  EXPECT_TRUE(controller->autoPrompted.value());
  EXPECT_EQ(run(LocalStorage::getLastUpdateAutoCheckAtAsync()), kNow);
}

TEST_F(AppUpdateControllerTest, AnIgnoredVersionIsPromptedOnlyWhenForced) {
  // The answer offered below has no package, so the platform part of its key falls back to windows
  // and matches this entry.
  run(LocalStorage::saveIgnoredUpdateVersionAsync(QStringLiteral("windows:2.3.0+57")));
  offer(updateAnswer());
  run(controller->checkUpdateOnLaunchAsync());
  EXPECT_FALSE(controller->shouldShowUpdateDialog());
  offer(updateAnswer(true));
  // The last check is only a minute old and the version is still ignored, yet the prompt appears:
  // a forced update passes both limits.
  lastCheckedAgo(1min);
  run(controller->checkUpdateOnLaunchAsync());
  ASSERT_TRUE(controller->shouldShowUpdateDialog());
  controller->dismissUpdateDialog();
  run(controller->ignoreCurrentVersionAsync());
  EXPECT_TRUE(controller->shouldShowUpdateDialog()) << "a forced update cannot be put away";
}

TEST_F(AppUpdateControllerTest, IgnoringStoresTheVersionKey) {
  // With a package present, its platform goes into the key, giving linux:2.3.0+57 instead of the
  // windows fallback.
  offer(updateAnswer(false, {{"platform", "linux"}}));
  run(controller->checkUpdateOnLaunchAsync());
  run(controller->ignoreCurrentVersionAsync());
  EXPECT_FALSE(controller->shouldShowUpdateDialog());
  EXPECT_TRUE(run(LocalStorage::isUpdateVersionIgnoredAsync(QStringLiteral("linux:2.3.0+57"))));
}

TEST_F(AppUpdateControllerTest, AFailedLaunchCheckStaysSilent) {
  server().fault({{"match", {{"path", "/app-api/v1/app/update/check"}}}, {"status", 500}});
  run(controller->checkUpdateOnLaunchAsync());
  EXPECT_FALSE(controller->shouldShowUpdateDialog());
  // A failed check saves no time, so the daily limit does not hold back the check at the next
  // launch.
  EXPECT_EQ(run(LocalStorage::getLastUpdateAutoCheckAtAsync()), std::nullopt);
}

TEST_F(AppUpdateControllerTest, AManualCheckShowsEveryAnswerAndItsFailure) {
  // The ignored entry matches the offered version, to show that a manual check takes no notice of
  // it.
  run(LocalStorage::saveIgnoredUpdateVersionAsync(QStringLiteral("windows:2.3.0+57")));
  offer(updateAnswer());
  std::vector<int> steps;
  // The returned watch is kept in a variable for the whole test so that the steps of the check are
  // recorded.
  auto watch = controller->stepIndex.subscribe([&](int step) { steps.push_back(step); });
  run(controller->checkUpdateAsync());
  EXPECT_EQ(steps, std::vector<int>({1, 2}));
  EXPECT_TRUE(controller->manualChecked.value());
  EXPECT_FALSE(controller->autoPrompted.value());
  EXPECT_TRUE(controller->shouldShowUpdateDialog());
  controller->dismissUpdateDialog();
  offer({{"hasUpdate", false}});
  run(controller->checkUpdateAsync());
  EXPECT_TRUE(controller->shouldShowUpdateDialog()) << "the latest panel";
  controller->dismissUpdateDialog();
  // This fault sets a body with an error code but no failing status. The message inside the body
  // must reach the error text, and the checking flag must be cleared.
  server().fault({{"match", {{"path", "/app-api/v1/app/update/check"}}},
                  {"body", {{"code", 5001}, {"message", "版本服务维护中"}, {"data", nullptr}}}});
  run(controller->checkUpdateAsync());
  EXPECT_EQ(controller->errorText.value(), "版本服务维护中");
  EXPECT_FALSE(controller->isChecking.value());
}

TEST_F(AppUpdateControllerTest, DownloadsAndHandsTheInstallerToTheRunner) {
  offer(updateAnswer(false, installerPackage("setup.exe", 3072)));
  run(controller->checkUpdateAsync());
  std::vector<QString> texts;
  // The number of progress lines is left open. The test looks for the full-size line anywhere in
  // the list (3072 / 1024 = 3.0 KB) and fixes only the last text.
  auto watch = controller->statusText.subscribe([&](const QString& text) { texts.push_back(text); });
  run(controller->downloadAndInstallUpdateAsync());
  EXPECT_EQ(controller->errorText.value(), "");
  EXPECT_EQ(texts.back(), "下载完成，正在退出应用并启动安装程序...");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "正在下载安装包... 3.0 KB / 3.0 KB"), texts.end());
  ASSERT_EQ(handOffs.size(), 1u);
  const QString path = QDir(temp.path()).filePath("vorazo_updates/setup.exe");
  // The runner receives a map with the single key path, naming the downloaded file inside the
  // temporary folder.
  EXPECT_EQ(handOffs[0].arguments, tk::ChannelValue(tk::ChannelMap{{"path", path}}));
  EXPECT_FALSE(controller->isDownloading.value());
}

TEST_F(AppUpdateControllerTest, DownloadFailuresReturnToTheUpdateWithTheirText) {
  // The offers here are forced because the clock stands still: after the first launch check, an
  // unforced update would be held back by the daily limit. The damaged file fails its digest
  // check, the update stays held for another try, and nothing is handed over.
  offer(updateAnswer(true, installerPackage("setup.exe", 3072, {{"corrupt", true}})));
  run(controller->checkUpdateOnLaunchAsync());
  run(controller->downloadAndInstallUpdateAsync());
  EXPECT_EQ(controller->errorText.value(), "安装包校验失败，请重新下载");
  EXPECT_TRUE(controller->updateInfo.value().has_value());
  EXPECT_TRUE(handOffs.empty());

  // The server stops after 1024 of 4096 bytes. The short receive wait ends the download quickly,
  // and the failure is reported as a lost connection.
  controller->service.downloadWaits.receive = 300ms;
  offer(updateAnswer(true, installerPackage("stall.exe", 4096, {{"stallAfterBytes", 1024}})));
  run(controller->checkUpdateOnLaunchAsync());
  run(controller->downloadAndInstallUpdateAsync());
  EXPECT_EQ(controller->errorText.value(), "与服务器的网络连接已断开");

  offer(updateAnswer(true, installerPackage("setup.exe", 3072)));
  run(controller->checkUpdateOnLaunchAsync());
  // The package is good this time, so the failure comes from the hand-off. Only the presence of an
  // error text is checked.
  refuseHandOff = true;
  run(controller->downloadAndInstallUpdateAsync());
  EXPECT_FALSE(controller->errorText.value().isEmpty());

  // Without a package there is nothing to download, and the controller reports that online
  // installation is not supported.
  offer(updateAnswer(true));
  run(controller->checkUpdateOnLaunchAsync());
  run(controller->downloadAndInstallUpdateAsync());
  EXPECT_EQ(controller->errorText.value(), "当前平台暂不支持在线安装，请稍后重试");
}

TEST(AppUpdateControllerTexts, BytesAndProgressLines) {
  // The unit is chosen from the raw byte count before rounding. 1048575 is one byte short of a
  // megabyte, so it stays in KB and rounds up to 1024.0, while 1048576 becomes 1.0 MB.
  const std::pair<qint64, const char*> sizes[] = {
      {1023, "1023 B"}, {1536, "1.5 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(AppUpdateController::_formatBytes(bytes), text);
  const QString message = QStringLiteral("正在下载安装包...");
  EXPECT_EQ(AppUpdateController::_formatDownloadMessage(message, 1536, 3072), "正在下载安装包... 1.5 KB / 3.0 KB");
  EXPECT_EQ(AppUpdateController::_formatDownloadMessage(message, 1536, std::nullopt),
            "正在下载安装包... 已下载 1.5 KB");
  // With nothing received yet the message stays bare, even though the total is known.
  EXPECT_EQ(AppUpdateController::_formatDownloadMessage(message, 0, 3072), message);
}

TEST(AppUpdateControllerTexts, VersionKeys) {
  AppUpdateInfo info;
  info.latestVersion = QStringLiteral("2.3.0");
  info.latestBuildNumber = 57;
  EXPECT_EQ(AppUpdateController::_versionKey(info), "windows:2.3.0+57");
  // The windows fallback applies only when there is no package. A package whose platform is unset
  // still counts, so the key starts with the colon.
  info.package = AppUpdatePackage();
  EXPECT_EQ(AppUpdateController::_versionKey(info), ":2.3.0+57");
}

}  // namespace
