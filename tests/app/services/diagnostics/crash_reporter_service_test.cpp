/*
 * Drives the crash reporter against a local HTTP server and checks what reaches it. The fixture
 * puts the server's address into the endpoint variable before a test touches the shared service,
 * and drops that service afterwards, so a started client does not carry over. A test first stores
 * the settings it needs, such as consent or the upload switch, then runs initializeAsync and
 * captures an exception. What was sent is read back from the server's recorded requests, while an
 * empty id stands for an event that was not accepted.
 */
#include "services/diagnostics/crash_reporter_service.h"

#include "middlewares/local_storage.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using tk::test::run;

class CrashReporterServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second argument is the key. It travels in this address, yet the captured-event test
    // below expects it in a request header and a path without it.
    qputenv("VORAZO_CRASH_REPORT_ENDPOINT", _server.url("/api/events", "public-key").toUtf8());
  }
  void TearDown() override {
    // This runs before the fixture's members are destroyed, so the service goes while its server
    // still exists.
    CrashReporterService::resetInstance();
    qunsetenv("VORAZO_CRASH_REPORT_ENDPOINT");
  }

  static CrashReporterService& service() { return CrashReporterService::instance(); }
  static void acceptPrivacy() { run(LocalStorage::savePrivacyAgreementAcceptedAsync()); }

  // Wraps the message in a std::runtime_error, which is the type name the sent event is expected
  // to carry. The result is the event id, or nullopt when the client is not started or the server
  // refuses the event.
  std::optional<QString> capture(const std::string& message, const QString& stack = "frame one\nframe two",
                                 std::optional<QString> module = std::nullopt,
                                 std::optional<QString> operation = std::nullopt) {
    return run(service().captureExceptionAsync(std::make_exception_ptr(std::runtime_error(message)), stack, module,
                                               operation));
  }

  // Needs at least one recorded request, since constLast must not be called on an empty list.
  // Tests therefore assert that a capture gave an id before they read the event.
  tk::Json lastEvent() const {
    return tk::json::parse(QString::fromUtf8(_server.requests().constLast().body));
  }

  tk::test::ScopedPreferences _preferences;
  tk::test::LocalHttpServer _server;
};

TEST_F(CrashReporterServiceTest, WithoutConsentNothingStartsAndNothingIsSent) {
  run(service().initializeAsync());
  EXPECT_FALSE(service().isInitialized());
  // Capturing on a service that did not start is allowed: it gives no id and makes no request.
  EXPECT_EQ(capture("boom"), std::nullopt);
  EXPECT_TRUE(_server.requests().isEmpty());
}

TEST_F(CrashReporterServiceTest, TheStartupDiagnosticsUploadStartsWithoutConsent) {
  // The true argument is what starts the client here, as no consent has been stored.
  run(service().initializeAsync(true));
  EXPECT_TRUE(service().isInitialized());
}

TEST_F(CrashReporterServiceTest, TheUploadSwitchOffKeepsItStopped) {
  // Consent is given so that the switch alone can be what keeps the client stopped.
  acceptPrivacy();
  run(LocalStorage::saveExceptionMonitorUploadEnabledAsync(false));
  run(service().initializeAsync());
  EXPECT_FALSE(service().isInitialized());
}

TEST_F(CrashReporterServiceTest, AnEmptyEndpointStartsNoClient) {
  acceptPrivacy();
  // A lone blank counts as no endpoint. It replaces the address from SetUp and has to be set
  // before initializeAsync.
  qputenv("VORAZO_CRASH_REPORT_ENDPOINT", " ");
  run(service().initializeAsync());
  EXPECT_FALSE(service().isInitialized());
  // The device context is filled in even though no client was started.
  EXPECT_EQ(service().deviceContext()["platform"], "linux");
}

TEST_F(CrashReporterServiceTest, ACapturedErrorArrivesTaggedWithItsKeyOutOfTheAddress) {
  acceptPrivacy();
  run(service().initializeAsync());
  // The third argument arrives as the tag error_type and the fourth as the tag operation.
  const std::optional<QString> eventId = capture("boom", "frame", QString("startup_diagnostics"), QString("db.open"));
  ASSERT_TRUE(eventId.has_value());
  // Asserted rather than expected, because the lines below take the first request and dereference
  // the id.
  ASSERT_EQ(_server.requests().size(), 1);
  const tk::test::RecordedRequest& request = _server.requests().first();
  EXPECT_EQ(request.path, "/api/events");
  EXPECT_EQ(request.headers.value("x-crash-report-key"), "public-key");
  const tk::Json event = lastEvent();
  EXPECT_EQ(tk::json::textAt(event, "event_id"), *eventId);
  EXPECT_EQ(event["tags"]["error_type"], "startup_diagnostics");
  EXPECT_EQ(event["tags"]["operation"], "db.open");
  EXPECT_EQ(event["tags"]["fatal"], "true");
  EXPECT_EQ(event["release"], "com.selvane.vorazo@" VORAZO_TEST_VERSION);
  EXPECT_EQ(event["exception"]["values"][0]["type"], "std::runtime_error");
  // The keys are collected in the order of the event and compared as a vector, so a changed order
  // of the device fields fails as much as a missing one.
  std::vector<std::string> deviceKeys;
  for (const auto& item : event["contexts"]["vorazo_device"].items()) deviceKeys.push_back(item.key());
  EXPECT_EQ(deviceKeys, (std::vector<std::string>{"deviceId", "appVersion", "buildNumber", "platform", "deviceType",
                                                  "manufacturer", "model", "name", "product", "osVersion",
                                                  "numberOfCores", "systemMemoryInMegabytes"}));
}

TEST_F(CrashReporterServiceTest, EverythingThatLeavesIsSanitised) {
  acceptPrivacy();
  // 300 characters is more than a tag may hold: the check below expects the first 256 followed by
  // the truncation mark.
  run(LocalStorage::saveDeviceAsync(QString(300, 'd')));
  run(service().initializeAsync());
  // Private text is planted in four places: the breadcrumb's message and route here, and the
  // exception's message and stack in the capture below. The name alice is in both the route and
  // the stack, so its absence from the body covers both.
  service().recordBreadcrumb("login with password=hunter2", "auth", "/home/alice/x");
  ASSERT_TRUE(capture(R"(request failed {"accessToken":"secret"})", "at /home/alice/project/main.cpp:10").has_value());
  const QString body = QString::fromUtf8(_server.requests().constLast().body);
  EXPECT_FALSE(body.contains("secret"));
  EXPECT_FALSE(body.contains("hunter2"));
  EXPECT_FALSE(body.contains("alice"));
  const tk::Json event = lastEvent();
  EXPECT_EQ(tk::json::textAt(event["tags"], "device_id"), QString(256, 'd') + "...<truncated>");
  EXPECT_EQ(event["breadcrumbs"][0]["message"], "login with password=<redacted>");
}

TEST_F(CrashReporterServiceTest, BreadcrumbDataKeepsNumbersFlagsAndTextsOnly) {
  acceptPrivacy();
  run(service().initializeAsync());
  // The entry with an empty key, the list and the null are dropped, while the number, the flag and
  // the text stay, the text redacted. The route in the data replaces the "/" passed as the third
  // argument but keeps its place at the front.
  const tk::Json data = {{"", "empty key"}, {"list", {1, 2}}, {"none", nullptr}, {"count", 3},
                         {"ok", true},      {"note", "token=x"}, {"route", "/settings"}};
  service().recordBreadcrumb("tap", "ui", "/");
  service().recordBreadcrumb("tap", "ui", "/", data);
  ASSERT_TRUE(capture("x").has_value());
  const tk::Json crumbs = lastEvent()["breadcrumbs"];
  EXPECT_EQ(tk::json::dump(crumbs[0]["data"]), R"({"route":"/"})");
  EXPECT_EQ(tk::json::dump(crumbs[1]["data"]), R"({"route":"/settings","count":3,"ok":true,"note":"token=<redacted>"})");
}

TEST_F(CrashReporterServiceTest, SwitchingTheUploadOffAndOnStartsTheClientAgain) {
  acceptPrivacy();
  run(service().initializeAsync());
  ASSERT_TRUE(service().isInitialized());
  // Turning the switch off stops a running client at once, and turning it on starts it again
  // without another initializeAsync.
  run(service().setUploadEnabledAsync(false));
  EXPECT_FALSE(service().isInitialized());
  EXPECT_EQ(capture("x"), std::nullopt);
  run(service().setUploadEnabledAsync(true));
  EXPECT_TRUE(service().isInitialized());
}

TEST_F(CrashReporterServiceTest, ARefusedEventGivesNoId) {
  acceptPrivacy();
  run(service().initializeAsync());
  _server.setStatus(500);
  EXPECT_EQ(capture("x"), std::nullopt);
  // The one request shows that the event did go out, so the missing id comes from the answer 500.
  EXPECT_EQ(_server.requests().size(), 1);
}

}  // namespace
