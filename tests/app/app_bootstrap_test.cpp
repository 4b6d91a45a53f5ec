/*
 * Runs the application's real start-up against a temporary data directory, scoped preferences and
 * two local HTTP servers, then checks the screen it settled on, the stages it recorded and what
 * was sent. A test first prepares what an earlier run would have left, such as an accepted
 * agreement, a recorded failure or a crash marker, because the start acts on that state. Start-up
 * fills process-wide singletons and the shared container, so the fixture's teardown has to empty
 * them again before the next test.
 */
#include "app_bootstrap.h"

#include "api/backup_api.h"
#include "controllers/app_update_controller.h"
#include "controllers/stroke_prediction_controller.h"
#include "import_export/export_manager.h"
#include "services/study_set_cloud_backup_service.h"
#include "services/study_set_package_importer.h"

#include "controllers/review_controller.h"
#include "controllers/study_controller.h"
#include "controllers/sync_controller_impl.h"
#include "services/sync/sync_realtime_service.h"
#include "database/db_helper.h"
#include "middlewares/local_storage.h"
#include "pages/home/sidebar_controller.h"
#include "pages/my_app.h"
#include "pages/privacy_consent_overlay.h"
#include "pages/startup/startup_failure_page.h"
#include "services/diagnostics/client_exception_monitor_service.h"
#include "services/diagnostics/crash_reporter_service.h"
#include "services/diagnostics/startup_diagnostics_service.h"
#include "services/lifecycle_observer.h"
#include "services/sync/sync_local_store.h"
#include "support/fake_document_controller.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "support/temporary_data_directory.h"
#include "toolkit/di/container.h"
#include "utils/app_engine.h"

#include "controllers/global_controller.h"
#include "controllers/settings_controller.h"
#include "controllers/account_controller.h"
#include "controllers/auth_controller.h"
#include "controllers/user_controller.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <stdexcept>

namespace {

using tk::test::run;

// The tests compare the whole list, so a missing stage, an extra one and a changed order all fail.
const QStringList kStagesWithoutConsent = {
    "framework.ready",         "database.open_and_upgrade", "preferences.text_style",  "study_sets.resource_migration",
    "privacy.read",            "controllers.global",        "system_ui.configure",     "controllers.user_restore",
    "home.first_frame"};

QStringList stagesWithConsent() {
  QStringList stages = kStagesWithoutConsent;
  // Index 5 is the place right after "privacy.read". The second insert at 6 lands behind the
  // first, which moves "controllers.global" from 5 to 7.
  stages.insert(5, "diagnostics.crash_reporter_initialize");
  stages.insert(6, "diagnostics.memory_initialize");
  return stages;
}

// Delivers the monitor's events to the local server as a real upload would.
AnalyticsBackend postingBackend(tk::test::LocalHttpServer& server, QNetworkAccessManager& network) {
  // The closure holds references, and the running coroutine reaches them through the closure. The
  // server, the network manager and the backend itself must therefore outlive an upload in
  // progress.
  return {[&server, &network](QList<AnalyticsEventInput> events) -> QCoro::Task<void> {
            tk::Json body = {{"events", tk::Json::array()}};
            for (const auto& event : events) body["events"].push_back(event.toJson());
            QNetworkRequest request(QUrl(server.url("/app-api/v1/events/batch")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            QNetworkReply* reply = network.post(request, QByteArray::fromStdString(body.dump()));
            co_await qCoro(reply, &QNetworkReply::finished);
            // The reply is deleted once control is back in the event loop, so its status can still
            // be read below.
            reply->deleteLater();
            // Without an HTTP answer the attribute is empty and reads as 0, so a broken connection
            // throws just as a refusal does. The exception is how the caller learns that the batch
            // was not delivered.
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
              throw std::runtime_error("the batch was refused");
            }
          },
          [](QString) -> QCoro::Task<bool> { co_return false; }};
}

class AppBootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The endpoint and the backend are set before a test calls start(), so that everything the
    // start sends goes to the two local servers.
    qputenv("VORAZO_CRASH_REPORT_ENDPOINT", _crashServer.url("/events", "key").toUtf8());
    ClientExceptionMonitorService::instance().setBackend(postingBackend(_analyticsServer, _network));
    _view.resize(1280, 720);
  }
  void TearDown() override {
    // The engine is a member of this fixture, so the process-wide pointer to it is cleared before
    // the fixture goes.
    AppEngine::attach(nullptr);
    StartupDiagnosticsService::resetInstance();
    CrashReporterService::resetInstance();
    // The monitor's backend refers to this fixture's server and network manager; the instance that
    // holds it has to go before they do.
    ClientExceptionMonitorService::resetInstance();
    tk::ErrorRouter::setHandler({});
    // Passing true removes permanent registrations as well; without it remove leaves them in place
    // and returns false.
    tk::Container::instance().remove<GlobalController>(true);
    tk::Container::instance().remove<UserController>(true);
    tk::Container::instance().remove<AuthController>(true);
    tk::Container::instance().remove<AccountController>(true);
    tk::Container::instance().remove<SyncLocalStore>(true);
    tk::Container::instance().remove<SettingsController>(true);
    // The rest of what the start registers for the whole run: left behind, a
    // later test would export, import or back up through the real services.
    tk::Container::instance().remove<StrokePredictionController>(true);
    tk::Container::instance().remove<ExportManager::Maker>(true);
    tk::Container::instance().remove<StudySetPackageImporter::Maker>(true);
    tk::Container::instance().remove<BackupApi>(true);
    tk::Container::instance().remove<StudySetCloudBackupService::Maker>(true);
    tk::Container::instance().remove<AppUpdateController>(true);
    settleHomeControllers();
    qunsetenv("VORAZO_CRASH_REPORT_ENDPOINT");
  }

  // The home route's controllers load from the database at start; their
  // loads end before this test's data directory goes, or fail when an exit
  // closed the database under them.
  static void settleHomeControllers() {
    tk::Container& container = tk::Container::instance();
    // A start that stopped at the failure page may not have registered the home controllers, hence
    // the checks before each find.
    if (container.isRegistered<StudyController>())
      run(tk::awaitOutcome(container.find<StudyController>()->waitForInitialLoadAsync()));
    if (container.isRegistered<ReviewController>())
      run(tk::awaitOutcome(container.find<ReviewController>()->waitForStartupLoadAsync()));
    container.remove<ReviewController>(true);
    container.remove<StudyController>(true);
    // The home route's sync controller follows sign-ins and the realtime hub
    // for the whole run: left behind, it would connect to a later test's
    // server and pull its sets.
    if (container.isRegistered<SyncController>() && !container.isPrepared<SyncController>()) {
      // The cast gives null for another implementation of SyncController, and then there is no
      // realtime service to stop here.
      if (const auto sync = std::dynamic_pointer_cast<SyncControllerImpl>(container.find<SyncController>()))
        run(sync->_realtimeService().stopAsync());
    }
    container.remove<SyncController>(true);
    container.remove<SidebarController>(true);
  }

  // A database from an earlier start: opening a new one resets the store.
  static void createDatabaseOfAnEarlierRun() {
    // Call this before acceptPrivacy or recordFailedStart: both write to the store, and the reset
    // that comes with a new database would wipe what they saved.
    run(DBHelper::instance().database());
    // Closed again so that the start opens the file itself and finds an existing database.
    run(DBHelper::instance().close());
  }
  static void acceptPrivacy() { run(LocalStorage::savePrivacyAgreementAcceptedAsync()); }
  // Leaves the three values that a failed start stores; the gate test expects its summary to be
  // built from the stage and the error given here.
  static void recordFailedStart() {
    auto store = tk::Preferences::instance();
    run(store->setBool("startup_diagnostics_failed", true));
    run(store->setString("startup_diagnostics_stage", "database.open_and_upgrade"));
    run(store->setString("startup_diagnostics_error", "disk full"));
  }
  void writeCrashMarker() {
    QFile marker(_data.path() + "/windows_crash_marker.json");
    // A failed ASSERT leaves just this helper. The calling test is marked as failed but carries
    // on.
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write(R"({"type":"windows_unhandled_exception","code":"0xb","address":"0x1","module":"vorazo","moduleOffset":"0x1","occurredAtUtc":"2026-03-05T09:07:02Z"})");
  }
  QString markerPath() const { return _data.path() + "/windows_crash_marker.json"; }

  // Starts and waits until start-up has settled on a screen.
  QWidget* start() {
    // main returns while start-up is still under way, so the wait below turns the event loop until
    // the root is one of the two final screens, for 10 seconds at most.
    AppBootstrap::main(_engine);
    const bool settled = QTest::qWaitFor([&] {
      QWidget* root = _engine.rootWidget();
      return root && (dynamic_cast<StartupFailurePage*>(root) || dynamic_cast<MyApp*>(root));
    }, 10000);
    // After a timeout the returned root may be null or some other widget. Callers cast it and
    // assert on the result, so such a root ends the test there.
    EXPECT_TRUE(settled);
    return _engine.rootWidget();
  }

  static StartupDiagnosticsService& diagnostics() { return StartupDiagnosticsService::instance(); }

  // Members are destroyed in reverse order: declared first, the data directory outlasts everything
  // below that may still use it.
  tk::test::TemporaryDataDirectory _data;
  tk::test::ScopedPreferences _preferences;
  tk::test::LocalHttpServer _crashServer;
  tk::test::LocalHttpServer _analyticsServer;
  QNetworkAccessManager _network;
  QWidget _view;
  // Takes the address of _view and so has to be declared after it; the engine is then also
  // destroyed before its view.
  tk::Engine _engine{&_view};
};

TEST_F(AppBootstrapTest, AFreshStartShowsTheHomeRouteUnderTheConsentOverlay) {
  auto* app = dynamic_cast<MyApp*>(start());
  ASSERT_NE(app, nullptr);
  // Nothing was prepared, so no acceptance is stored and the two diagnostics stages must be absent
  // from the record.
  EXPECT_EQ(diagnostics().recordedStages(), kStagesWithoutConsent);
  EXPECT_FALSE(app->privacyAccepted());
  ASSERT_NE(app->consentOverlay(), nullptr);
  EXPECT_EQ(tk::OverlayHost::of(app->navigator()->currentWidget()), app->overlayHost())
      << "pages reach the window's overlay host";
  EXPECT_EQ(app->overlayHost()->overlays(), std::vector<QWidget*>{app->consentOverlay()});
  EXPECT_EQ(app->navigator()->currentRouteName(), "/");
  // Start-up goes on whether or not this machine has a web-view runtime.
  EXPECT_EQ(tk::Container::instance().find<GlobalController>()->webViewEnvironment.has_value(),
            WebViewEnvironment::availableRuntimeVersion().has_value());
  EXPECT_TRUE(tk::Container::instance().isRegistered<UserController>());
  EXPECT_TRUE(tk::Container::instance().isRegistered<SettingsController>());
}

TEST_F(AppBootstrapTest, ADeletionBackupLeftByAnEarlierRunGoesAfterTheFirstFrame) {
  const QString backup = _data.path() + "/study_sets/a/.undo/document_delete/1";
  ASSERT_TRUE(QDir().mkpath(backup));
  // Dated an hour back, the folder looks like one from before this start. The removal follows the
  // first frame, so the test polls for up to 5 seconds instead of checking as soon as start()
  // returns.
  std::filesystem::last_write_time(backup.toStdString(),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_NE(dynamic_cast<MyApp*>(start()), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(backup); }, 5000));
}

TEST_F(AppBootstrapTest, TheExitWorkSavesTheOpenWorkspacesViewBeforeTheDatabaseCloses) {
  ASSERT_NE(dynamic_cast<MyApp*>(start()), nullptr);
  auto documents = std::make_shared<FakeDocumentController>();
  // Put in after the start, so that the exit work finds the fake, which notes the calls it
  // receives. It is taken out again below because the teardown does not remove this type.
  tk::Container::instance().put<DocumentController>(documents);
  EXPECT_TRUE(run(AppBootstrap::lifecycleObserver()->didRequestAppExit()));
  tk::Container::instance().remove<DocumentController>(true);
  EXPECT_EQ(documents->calls, QStringList{"save view state"});
  EXPECT_THROW(run(DBHelper::instance().database()), tk::SqliteError) << "closed for good by the exit";
}

TEST_F(AppBootstrapTest, WithConsentTheDiagnosticsStagesRunAndAPendingCrashMarkerIsDelivered) {
  createDatabaseOfAnEarlierRun();
  acceptPrivacy();
  writeCrashMarker();
  auto* app = dynamic_cast<MyApp*>(start());
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(diagnostics().recordedStages(), stagesWithConsent());
  EXPECT_EQ(app->consentOverlay(), nullptr);
  EXPECT_FALSE(QFile::exists(markerPath()));
  // An assertion rather than an expectation, since first() below needs a list that is not empty.
  ASSERT_EQ(_analyticsServer.requests().size(), 1);
  const tk::Json event = tk::json::parse(QString::fromUtf8(_analyticsServer.requests().first().body))["events"][0];
  EXPECT_EQ(event["eventName"], "app_exception");
  // "occurredAtUtc" is a key of the marker file, so finding it here shows that the marker's own
  // text travels in the event.
  EXPECT_TRUE(tk::json::textAt(event["properties"], "rawStackTrace").contains("occurredAtUtc"));
}

TEST_F(AppBootstrapTest, AnUndeliveredCrashMarkerStaysForTheNextStart) {
  createDatabaseOfAnEarlierRun();
  acceptPrivacy();
  writeCrashMarker();
  // Set before the start: the 503 makes postingBackend throw, and an upload that threw must not
  // cost the marker, which is the one record of the crash.
  _analyticsServer.setStatus(503);
  ASSERT_NE(dynamic_cast<MyApp*>(start()), nullptr);
  EXPECT_TRUE(QFile::exists(markerPath()));
}

TEST_F(AppBootstrapTest, WithoutConsentTheCrashMarkerStaysAndNothingIsSent) {
  writeCrashMarker();
  ASSERT_NE(dynamic_cast<MyApp*>(start()), nullptr);
  EXPECT_TRUE(QFile::exists(markerPath()));
  // Both servers are checked, since analytics events and crash reports take separate ways out.
  EXPECT_TRUE(_analyticsServer.requests().isEmpty());
  EXPECT_TRUE(_crashServer.requests().isEmpty());
}

TEST_F(AppBootstrapTest, ARecordedFailureWithoutACrashMarkerStopsAtTheGate) {
  createDatabaseOfAnEarlierRun();
  recordFailedStart();
  auto* page = dynamic_cast<StartupFailurePage*>(start());
  ASSERT_NE(page, nullptr);
  // The gate comes before the first stage, so the record is empty. The summary then comes from the
  // stored strings, not from anything that happened in this run.
  EXPECT_TRUE(diagnostics().recordedStages().isEmpty());
  EXPECT_EQ(diagnostics().summary(), "启动阶段：database.open_and_upgrade\n异常：disk full\n");
  EXPECT_EQ(page->findChild<QLabel*>("summary")->text(), diagnostics().summary());
}

TEST_F(AppBootstrapTest, ARecordedFailureWithACrashMarkerStartsAndTheConfirmationClearsIt) {
  createDatabaseOfAnEarlierRun();
  recordFailedStart();
  writeCrashMarker();
  // The recorded failure alone would stop this start, as the test above shows; the marker beside
  // it lets the start through. completeAsync then turns the stored flag off.
  ASSERT_NE(dynamic_cast<MyApp*>(start()), nullptr);
  run(diagnostics().completeAsync());
  EXPECT_EQ(tk::Preferences::instance()->getBool("startup_diagnostics_failed"), false);
}

TEST_F(AppBootstrapTest, AnErrorBeforeTheConfirmationStopsTheLaterStages) {
  // Calls main directly, because start() would return only after start-up had settled, and the
  // error has to arrive while stages are still to come.
  AppBootstrap::main(_engine);
  tk::ErrorRouter::report(std::make_exception_ptr(std::runtime_error("a background task failed")), "a task");
  ASSERT_TRUE(QTest::qWaitFor([&] { return dynamic_cast<StartupFailurePage*>(_engine.rootWidget()) != nullptr; }));
  EXPECT_FALSE(diagnostics().recordedStages().contains("home.first_frame"));
  // The error text reaches the preferences asynchronously, possibly after the failure page is up,
  // so it is polled as well.
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return tk::Preferences::instance()->getString("startup_diagnostics_error") == "a background task failed"; }));
}

TEST_F(AppBootstrapTest, AnErrorAfterTheConfirmationGoesToTheCrashReporterAndTheAppRuns) {
  createDatabaseOfAnEarlierRun();
  acceptPrivacy();
  auto* app = dynamic_cast<MyApp*>(start());
  ASSERT_NE(app, nullptr);
  // This is the confirmation that divides the two kinds of error: one reported before it ends in
  // the failure page, one after it goes to the crash reporter. Consent was stored above because
  // the reporter is initialized only with it.
  run(diagnostics().completeAsync());
  tk::ErrorRouter::report(std::make_exception_ptr(std::runtime_error("late failure")), "a click");
  ASSERT_TRUE(_crashServer.waitForRequests(1));
  const tk::Json event = tk::json::parse(QString::fromUtf8(_crashServer.requests().first().body));
  EXPECT_EQ(event["exception"]["values"][0]["value"], "late failure");
  // The same window must still be the root, and the late error must not mark the run as failed, or
  // the next start would stop at the gate.
  EXPECT_EQ(_engine.rootWidget(), app);
  EXPECT_FALSE(diagnostics().hasFailedInRun());
}

TEST_F(AppBootstrapTest, AcceptingTheTermsSavesThemRemovesTheOverlayAndRunsWhatWaited) {
  writeCrashMarker();
  auto* app = dynamic_cast<MyApp*>(start());
  ASSERT_NE(app, nullptr);
  QPushButton* accept = app->consentOverlay()->findChild<QPushButton*>("acceptButton");
  ASSERT_NE(accept, nullptr);
  accept->click();
  // The click sets off asynchronous work. The marker goes only once it has been delivered, and
  // delivery had to wait for consent, so its disappearance is the sign that the checks below can
  // follow.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(markerPath()); }));
  EXPECT_TRUE(run(LocalStorage::isPrivacyAgreementAcceptedAsync()));
  EXPECT_TRUE(app->privacyAccepted());
  EXPECT_EQ(app->consentOverlay(), nullptr);
  EXPECT_TRUE(app->overlayHost()->overlays().empty());
  EXPECT_TRUE(ClientExceptionMonitorService::instance().isInitialized());
  EXPECT_TRUE(CrashReporterService::instance().isInitialized());
}

}  // namespace
