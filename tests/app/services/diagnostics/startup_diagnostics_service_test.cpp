/*
 * Follows a start-up through the service that records how far it got and why it failed. A run goes
 * from initializeAsync through beginAsync and the stages to either completeAsync or failAsync, and
 * the outcome is kept in the preferences for the next run. The tests seed or read those entries
 * directly to play the run before or after. They also cover which cause wins when two failures
 * meet, who receives uncaught errors, and the upload, which goes through the shared crash reporter
 * to a local server.
 */
#include "services/diagnostics/startup_diagnostics_service.h"

#include "services/diagnostics/crash_reporter_service.h"
#include "support/captured_errors.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "support/temporary_data_directory.h"
#include "base/state_error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <stdexcept>

namespace {

using tk::test::run;

class StartupDiagnosticsServiceTest : public ::testing::Test {
 protected:
  // Both services are shared instances, so each is dropped here to keep a failure or a client of
  // one test out of the next.
  void TearDown() override {
    StartupDiagnosticsService::resetInstance();
    CrashReporterService::resetInstance();
  }

  static StartupDiagnosticsService& service() { return StartupDiagnosticsService::instance(); }
  static std::shared_ptr<tk::Preferences> store() { return tk::test::ScopedPreferences::store(); }
  static std::exception_ptr error(const char* text) { return std::make_exception_ptr(std::runtime_error(text)); }
  // The service puts back the handler it found when it goes: taken after a
  // test's captured errors, this makes it go before them, so that their
  // handler does not outlive them.
  static auto resetOnLeaving() {
    return qScopeGuard([] { StartupDiagnosticsService::resetInstance(); });
  }

  // Writes the entries an earlier failed run would have left. It has to come before
  // initializeAsync, after which the service reports the failure as recorded.
  static void seedPreviousFailure() {
    run(store()->setBool("startup_diagnostics_failed", true));
    run(store()->setString("startup_diagnostics_stage", "database.open_and_upgrade"));
    run(store()->setString("startup_diagnostics_error", "the first cause"));
    run(store()->setString("startup_diagnostics_stack", "first stack"));
  }

  // The crash marker is looked for in this folder, so a test can plant one without touching real
  // data.
  tk::test::TemporaryDataDirectory _data;
  tk::test::ScopedPreferences _preferences;
};

TEST_F(StartupDiagnosticsServiceTest, AFailureIsPersistedSanitisedAndOnlyOnce) {
  run(service().initializeAsync());
  run(service().beginAsync());
  run(service().stageAsync("database.open_and_upgrade"));
  run(service().failAsync(error("open /home/alice/note.db failed"), "at /home/alice/app.cpp"));
  // The second failure of the same run must not replace the stored cause: the first one is what
  // stopped the start-up, and what follows may only be its result.
  run(service().failAsync(error("second"), "second stack"));

  // A failure leaves the active flag set. Only completeAsync and allowRetryAsync are seen to clear
  // it in these tests.
  EXPECT_EQ(store()->getBool("startup_diagnostics_active"), true);
  EXPECT_EQ(store()->getBool("startup_diagnostics_failed"), true);
  EXPECT_EQ(store()->getString("startup_diagnostics_stage"), "database.open_and_upgrade");
  EXPECT_EQ(store()->getString("startup_diagnostics_error"), "open <path_redacted> failed");
  EXPECT_EQ(store()->getString("startup_diagnostics_stack"), "at <path_redacted>");
  try {
    // After a failure a stage throws a StateError with the paused message, so the start-up cannot
    // go on past the failed step. FAIL is reached only when nothing was thrown.
    run(service().stageAsync("preferences.text_style"));
    FAIL() << "a stage ran after the failure";
  } catch (const StateError& paused) {
    EXPECT_EQ(paused.message(), StartupDiagnosticsService::pausedMessage);
  }
  EXPECT_EQ(service().summary(),
            "启动阶段：database.open_and_upgrade\n异常：open <path_redacted> failed\n堆栈：at <path_redacted>");
}

TEST_F(StartupDiagnosticsServiceTest, TheSummaryWithoutAStoredErrorSaysTheCauseIsUnknown) {
  run(service().initializeAsync());
  // No stage has been entered, so the summary names framework.binding_initialize, and the text for
  // an unknown cause takes the place of the error and the stack.
  EXPECT_EQ(service().summary(), "启动阶段：framework.binding_initialize\n上次启动未完成，原因尚未确认。\n");
}

TEST_F(StartupDiagnosticsServiceTest, AFailureAfterAnEarlierRecordedOneKeepsTheFirstCause) {
  seedPreviousFailure();
  run(service().initializeAsync());
  EXPECT_TRUE(service().previousFailureRecorded());
  EXPECT_FALSE(service().crashMarkerExists());
  // This text only says that the last start did not finish and that the reason is unknown. With a
  // failure on record and no crash marker it must not overwrite the real cause.
  run(service().failAsync(error("上次启动未完成，退出原因未确认"), "gate stack"));
  EXPECT_EQ(store()->getString("startup_diagnostics_error"), "the first cause");
  EXPECT_EQ(store()->getString("startup_diagnostics_stack"), "first stack");
  // The stage, too, comes from the stored record, as this run has not entered one.
  EXPECT_EQ(service().currentStage(), "database.open_and_upgrade");
}

// A crash marker lets the start pass the gate; what fails then is this run's
// own failure, and the screen and its upload must show that one.
TEST_F(StartupDiagnosticsServiceTest, AFailureAfterPassingTheGateOnACrashMarkerRecordsItsOwnCause) {
  tk::test::LocalHttpServer server;
  qputenv("VORAZO_CRASH_REPORT_ENDPOINT", server.url("/events", "k").toUtf8());
  seedPreviousFailure();
  QFile marker(_data.path() + "/windows_crash_marker.json");
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  // The marker is left empty, since its presence is enough for crashMarkerExists.
  marker.close();
  run(service().initializeAsync());
  ASSERT_TRUE(service().crashMarkerExists());
  // From here on the run has its own stages, so the failure below replaces the stored cause, stack
  // and stage, unlike in the test above.
  run(service().beginAsync());
  run(service().stageAsync("privacy.read"));
  run(service().failAsync(error("the new cause"), "new stack"));

  EXPECT_EQ(store()->getString("startup_diagnostics_error"), "the new cause");
  EXPECT_EQ(store()->getString("startup_diagnostics_stack"), "new stack");
  EXPECT_EQ(service().summary(), "启动阶段：privacy.read\n异常：the new cause\n堆栈：new stack");
  ASSERT_TRUE(run(service().uploadAsync()).has_value());
  // Cleared only after the upload, which needs the endpoint. The event must then carry this run's
  // cause and stage, not the seeded ones.
  qunsetenv("VORAZO_CRASH_REPORT_ENDPOINT");
  const tk::Json event = tk::json::parse(QString::fromUtf8(server.requests().constLast().body));
  EXPECT_EQ(event["exception"]["values"][0]["value"], "the new cause");
  EXPECT_EQ(event["tags"]["operation"], "privacy.read");
}

TEST_F(StartupDiagnosticsServiceTest, AConfirmedStartClearsTheRecordedFailure) {
  seedPreviousFailure();
  run(service().initializeAsync());
  run(service().beginAsync());
  run(service().completeAsync());
  EXPECT_TRUE(service().isFirstFrameConfirmed());
  // The flags are stored as false, not removed, so a missing entry would fail here as well.
  EXPECT_EQ(store()->getBool("startup_diagnostics_failed"), false);
  EXPECT_EQ(store()->getBool("startup_diagnostics_active"), false);
}

// Leaves nothing waiting for the delay once the service is gone (the
// sanitize build's leak check sees a suspended confirmation at exit).
TEST_F(StartupDiagnosticsServiceTest, AFirstFrameConfirmationNotYetDueEndsWithTheService) {
  run(service().initializeAsync());
  // Returns at once, leaving the confirmation to wait for its delay.
  service().scheduleFirstFrameConfirmation();
  EXPECT_FALSE(service().isFirstFrameConfirmed()) << "confirmed only after the delay";
  StartupDiagnosticsService::resetInstance();
}

TEST_F(StartupDiagnosticsServiceTest, RetryClearsTheFlagsButKeepsTheReport) {
  seedPreviousFailure();
  run(service().initializeAsync());
  run(service().failAsync(error("x"), "y"));
  run(service().allowRetryAsync());
  EXPECT_FALSE(service().hasFailedInRun());
  EXPECT_EQ(store()->getBool("startup_diagnostics_failed"), false);
  EXPECT_EQ(store()->getBool("startup_diagnostics_active"), false);
  // The error is still the seeded one, because the failure in between had an earlier record to
  // respect. Keeping it lets the report be read after a retry was allowed.
  EXPECT_EQ(store()->getString("startup_diagnostics_error"), "the first cause");
}

TEST_F(StartupDiagnosticsServiceTest, UncaughtErrorsStopStartUpOnlyUntilTheFirstFrameIsConfirmed) {
  // Captures what reaches the handler that was there first, so it must exist before
  // installErrorHandlers puts the service's own handler in front.
  tk::test::CapturedErrors passedOn;
  const auto serviceGoesFirst = resetOnLeaving();
  run(service().initializeAsync());
  service().installErrorHandlers();
  tk::ErrorRouter::report(error("late paint"), "a paint event");
  EXPECT_TRUE(passedOn.messages.isEmpty());
  // The failure counts at once, but its text is written to the store later. Hence the wait below,
  // which keeps the event loop running until the entry appears.
  ASSERT_TRUE(service().hasFailedInRun());
  EXPECT_TRUE(QTest::qWaitFor([] { return store()->getString("startup_diagnostics_error") == "late paint"; }));
}

TEST_F(StartupDiagnosticsServiceTest, AfterTheConfirmationErrorsGoToTheHandlerBefore) {
  tk::test::CapturedErrors passedOn;
  const auto serviceGoesFirst = resetOnLeaving();
  run(service().initializeAsync());
  service().installErrorHandlers();
  run(service().completeAsync());
  tk::ErrorRouter::report(error("after"), "a click");
  // Once the start is confirmed the service hands errors on, here as the context and the message
  // joined by a colon, and no longer counts them as a failed start.
  EXPECT_EQ(passedOn.messages, QStringList{"a click: after"});
  EXPECT_FALSE(service().hasFailedInRun());
}

TEST_F(StartupDiagnosticsServiceTest, UploadSendsTheStoredCauseOnceAndStopsTheClient) {
  tk::test::LocalHttpServer server;
  qputenv("VORAZO_CRASH_REPORT_ENDPOINT", server.url("/events", "k").toUtf8());
  seedPreviousFailure();
  run(service().initializeAsync());
  // A failure recorded by an earlier run is not enough: until failAsync is called in this run
  // there is nothing to upload.
  EXPECT_EQ(run(service().uploadAsync()), std::nullopt);
  run(service().failAsync(error("上次启动未完成，退出原因未确认"), "gate stack"));
  const std::optional<QString> eventId = run(service().uploadAsync());
  qunsetenv("VORAZO_CRASH_REPORT_ENDPOINT");
  ASSERT_TRUE(eventId.has_value());
  ASSERT_EQ(server.requests().size(), 1);
  const tk::Json event = tk::json::parse(QString::fromUtf8(server.requests().first().body));
  // The stored cause is sent, not the gate's general text passed to failAsync. No consent was
  // stored in this test, and the event still goes out.
  EXPECT_EQ(event["exception"]["values"][0]["value"], "the first cause");
  EXPECT_EQ(event["tags"]["error_type"], "startup_diagnostics");
  EXPECT_EQ(event["tags"]["operation"], "database.open_and_upgrade");
  // The client runs only for the upload and is stopped again afterwards.
  EXPECT_FALSE(CrashReporterService::instance().isInitialized());
}

}  // namespace
