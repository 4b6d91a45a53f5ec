/*
 * Runs study set backups and restores from end to end against a fake server on the loopback, with
 * a real database, package writer and reader. The fixture signs in, stores one set with a single
 * PDF, and offers helpers that run a backup or a restore while collecting its progress reports. A
 * restore needs the StudySetBackupInfo that an earlier backup returned, so the tests that restore
 * start with backUp(). They then compare the reports, the number of sets in the database and what
 * is left in the temporary directory.
 */
#include <QDir>
#include <QUuid>

#include "api/backup_api_impl.h"
#include "api/http/http_client.h"
#include "app/database/repos_test_fixture.h"
#include "app/database/schema_row.h"
#include "controllers/auth_controller.h"
#include "controllers/study_controller.h"
#include "database/repos/study_set_repos.h"
#include "import_export/import_export_makers.h"
#include "services/study_set_cloud_backup_service_impl.h"
#include "support/fake_server.h"
#include "support/private_temp_directory.h"
#include "support/scoped_preferences.h"
#include "support/write_file.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"

namespace {

using tk::test::run;

const QString kPassphrase = QStringLiteral("plum-tiger-wave");

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// One call of the progress callback, kept in the order received.
struct Report {
  double fraction;
  QString stage;
};

// A study set on a fresh database, backed up to and restored from the
// loopback server through the registered package writer and reader.
class CloudBackupServiceTest : public ReposTest {
 protected:
  // One server process state serves the whole suite, so SetUp resets it before each test.
  static void SetUpTestSuite() { _server = new tk::test::FakeServer; }
  static void TearDownTestSuite() {
    delete _server;
    _server = nullptr;
  }
  void SetUp() override {
    server().control("reset");
    HttpClient::useServerTransport({.baseUrl = QUrl(server().base())});
    // The container is shared by the whole process, so what is registered here has to be removed
    // again in TearDown.
    auto& container = tk::Container::instance();
    container.put(controller);
    auth = container.put(std::make_shared<AuthController>());
    ImportExportMakers::registerAll();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // signed-in account.
    const SignInResult result = run(auth->signInWithPasswordAsync(EDeviceType::pc, "secret123", "13800138000"));
    ASSERT_TRUE(result.isSuccess) << result.message.toStdString();
    ASSERT_TRUE(run(StudySetRepos().insertAsync(source, *database())));
    // The file lies in the folder named by the set's id, and the row below refers to it by the
    // same relative name.
    tk::test::writeFile(run(AppPaths::studySetsDirectoryAsync()) + "/" + source.id + "/a.pdf", "%PDF-1.4 a");
    tk::test::insertRow("StudyDocuments", {{"studysetId", source.id.toStdString()}, {"filePathName", "a.pdf"},
                                           {"type", 0}, {"pageOrder", R"(["pdf:1"])"}});
  }
  void TearDown() override {
    auto& container = tk::Container::instance();
    container.remove<AuthController>(true);
    container.remove<StudyController>(true);
    // Undoes the redirect from SetUp, so that later tests in this process do not send their
    // requests to this server.
    HttpClient::useServerTransport(ServerTransportConfig::fromEnvironment());
  }

  static tk::test::FakeServer& server() { return *_server; }

  StudySetBackupInfo backUp() {
    // Clearing first makes reports cover a single run, which the checks on front() and back() rely
    // on.
    reports.clear();
    return run(service.backupStudySetAsync(source, [this](double f, QString stage) { reports.push_back({f, stage}); }));
  }
  // The answer is what the conflict callback returns; nullopt stands for a user who gave none.
  // Names are added to asked and stay there over several restores.
  bool restore(const StudySetBackupInfo& backup, std::optional<ImportConflictResolution> answer) {
    reports.clear();
    return run(service.importBackupAsync(
        backup,
        [this, answer](QString name) -> QCoro::Task<std::optional<ImportConflictResolution>> {
          asked << name;
          co_return answer;
        },
        [this](double f, QString stage) { reports.push_back({f, stage}); }));
  }
  // Gives the message of the exception, or an empty string when the restore threw nothing, so
  // comparing with an expected message also fails on an unexpected success.
  QString importFailure(const StudySetBackupInfo& backup) {
    try {
      restore(backup, ImportConflictResolution::importAsCopy);
    } catch (const std::exception& error) {
      return HttpClient::errorMessage(error);
    }
    return {};
  }
  // The source and its copies; the sample set of a fresh library does not
  // count.
  qsizetype setCount() {
    return query("SELECT id FROM StudySets WHERE name LIKE ?", {(source.name + "%").toStdString()}).size();
  }
  // Lists files and folders alike, since a run may leave either behind.
  QStringList leftInTemp() const {
    return QDir(temp.path()).entryList({"study_set_cloud_*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
  }
  std::vector<double> fractionsOf(const QString& stage) const {
    std::vector<double> found;
    for (const auto& report : reports) {
      if (report.stage == stage) found.push_back(report.fraction);
    }
    return found;
  }

  // Members are constructed in this order and destroyed in reverse, so the temporary directory and
  // the preferences are in place for as long as the controllers and the service exist.
  tk::test::PrivateTempDirectory temp;
  tk::test::ScopedPreferences preferences;
  std::shared_ptr<StudyController> controller = std::make_shared<StudyController>();
  std::shared_ptr<AuthController> auth;
  std::shared_ptr<BackupApiImpl> api = std::make_shared<BackupApiImpl>();
  // Shares the API object with the tests, which also call it directly to list and delete backups.
  StudySetCloudBackupServiceImpl service{kPassphrase, api};
  // The slash cannot be part of a file name, so this name also shows that the title survives a
  // backup unchanged, whatever the package file is called.
  StudySet source{.id = newId(), .name = "源/备:份", .dir = "", .ownerAccountId = "guest_local"};
  std::vector<Report> reports;
  QStringList asked;

 private:
  static inline tk::test::FakeServer* _server = nullptr;
};

TEST_F(CloudBackupServiceTest, ABackupUploadsWithProgressAndListsNewestFirst) {
  const StudySetBackupInfo first = backUp();
  EXPECT_EQ(reports.front().stage, "正在准备云备份");
  EXPECT_EQ(reports.back().fraction, 1.0);
  EXPECT_EQ(reports.back().stage, "云备份上传完成");
  const auto uploading = fractionsOf("正在上传云备份");
  ASSERT_FALSE(uploading.empty());
  EXPECT_NEAR(uploading.back(), 0.95, 1e-9);
  // The upload has the stretch from 0.66 to 0.95 of the whole; 1.0 is left for the final report.
  for (double f : uploading) EXPECT_TRUE(f >= 0.66 && f <= 0.95) << f;
  // Holds across stage changes too: no stage may start below the point where the one before it
  // ended.
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].fraction, reports[i - 1].fraction);
  EXPECT_EQ(first.sourceStudySetId, source.id);
  EXPECT_EQ(first.sourceStudySetName, source.name);
  EXPECT_GT(first.sizeBytes, 0);

  // The package goes to the storage listener with the form fields in order
  // and without the account's token.
  const auto uploads = server().requestsTo("/upload", "files");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0]["authorization"].is_null());
  EXPECT_EQ(uploads[0]["fieldOrder"], tk::Json::array({"token", "key", "file"}));

  // Backing up the same set again adds a second record and does not replace the first.
  const StudySetBackupInfo second = backUp();
  const auto listed = run(api->fetchStudySetBackupsAsync());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].backupId, second.backupId);
  EXPECT_EQ(listed[1].backupId, first.backupId);
  EXPECT_EQ(run(service.fetchBackupsByStudySetAsync(source.id)).size(), 2u);
  EXPECT_TRUE(run(service.fetchBackupsByStudySetAsync("other")).empty());
  EXPECT_EQ(leftInTemp(), QStringList());
}

TEST_F(CloudBackupServiceTest, ARestoreImportsACopyAndADeletedBackupLeavesTheList) {
  const StudySetBackupInfo backup = backUp();
  EXPECT_TRUE(restore(backup, ImportConflictResolution::importAsCopy));
  // The source is still in the library, so the restore meets a conflict and asks once, with the
  // source's name.
  EXPECT_EQ(asked, QStringList{source.name});
  EXPECT_EQ(setCount(), 2);
  EXPECT_EQ(reports.front().stage, "正在准备云备份导入");
  EXPECT_FALSE(fractionsOf("正在下载云备份").empty());
  // Exactly one report of this stage, at a fixed fraction.
  EXPECT_EQ(fractionsOf("正在写入临时导入文件"), std::vector<double>{0.36});
  EXPECT_EQ(reports.back().fraction, 1.0);

  // No answer to the conflict leaves the library as it is.
  EXPECT_FALSE(restore(backup, std::nullopt));
  EXPECT_EQ(setCount(), 2);

  run(api->deleteBackupAsync(backup.backupId));
  EXPECT_TRUE(run(api->fetchStudySetBackupsAsync()).empty());
  EXPECT_EQ(leftInTemp(), QStringList());
}

TEST_F(CloudBackupServiceTest, ADownloadThatIsNotACompleteAnswerFailsAndLeavesNothing) {
  const StudySetBackupInfo backup = backUp();
  // Both are success codes, but 204 has no content and 206 just a part of it, so a check for any
  // 2xx would take them for a whole package.
  for (int status : {204, 206}) {
    server().control("backups", {{"downloadStatus", status}});
    EXPECT_EQ(importFailure(backup), "云备份下载失败") << status;
  }
  // Null lifts the forced status, so the faults below are what make the download fail.
  server().control("backups", {{"downloadStatus", nullptr}});
  const auto fileOf = [](const StudySetBackupInfo& b) { return "/files/backups/" + b.backupId.toStdString() + ".qv"; };
  // Twice: the network layer sends a request once more when a kept-alive
  // connection closes under it.
  server().fault({{"match", {{"method", "GET"}, {"path", fileOf(backup)}}}, {"closeBeforeAnswer", true}, {"times", 2}});
  EXPECT_EQ(importFailure(backup), "云备份下载失败");
  const StudySetBackupInfo other = backUp();
  server().fault({{"match", {{"method", "GET"}, {"path", fileOf(other)}}}, {"status", 404}});
  // An answer with an error status is reported by its own message and not by the general download
  // failure.
  const QString refused = importFailure(other);
  EXPECT_FALSE(refused.isEmpty());
  EXPECT_NE(refused, "云备份下载失败");
  // None of the four failed restores added a set; the one counted is the source.
  EXPECT_EQ(setCount(), 1);
  EXPECT_EQ(leftInTemp(), QStringList());
}

TEST_F(CloudBackupServiceTest, TheListReadsLenientlyAndSkipsWhatIsNoRecord) {
  // Replaces the body of the list response with a successful envelope around the given data.
  const auto answer = [](tk::Json data) {
    server().fault({{"match", {{"method", "GET"}, {"path", "/app-api/v1/backups/study-sets"}}},
                    {"body", {{"code", 0}, {"message", ""}, {"data", data}, {"isSuccess", true}}}});
  };
  answer({{"items", "no list"}});
  EXPECT_TRUE(run(api->fetchStudySetBackupsAsync()).empty());
  // The 1 and the "x" are no objects and are skipped, which leaves four records. In these, the
  // number 7 becomes the id "7", the text "2048" is read as a number, 2048.9 loses its fraction,
  // and "many" and true count as 0.
  answer({{"items", tk::Json::array({1, "x", {{"backupId", 7}, {"sizeBytes", "2048"}, {"createdAt", "2026-03-04T05:06:07Z"}},
                                     {{"sizeBytes", 2048.9}, {"createdAt", "garbage"}}, {{"sizeBytes", "many"}},
                                     {{"sizeBytes", true}}})}});
  // An unreadable createdAt falls back to about the current time; the second taken off leaves room
  // for rounding.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  const auto listed = run(api->fetchStudySetBackupsAsync());
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0].backupId, "7");
  EXPECT_EQ(listed[0].sizeBytes, 2048);
  // QDateTime compares instants, so this equality holds in any time zone. The next line checks
  // separately that the value was converted to local time.
  EXPECT_EQ(listed[0].createdAt, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
  EXPECT_EQ(listed[0].createdAt.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(listed[1].sizeBytes, 2048);
  EXPECT_GE(listed[1].createdAt, before);
  EXPECT_EQ(listed[2].sizeBytes, 0);
  EXPECT_EQ(listed[3].sizeBytes, 0);
}

}  // namespace
