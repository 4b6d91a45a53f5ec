/*
 * Checks the monitor that turns app launches and native crash markers into analytics events and
 * sends them in batches. Nothing goes out before the privacy consent is stored; after that, events
 * that could not be delivered stay queued. A launch counts once a day, by a stored date, while
 * each marker makes its own event. The fake server's switches decide whether a batch is taken,
 * refused or held, and the tests read the outcome from its records and from LocalStorage.
 */
#include "services/diagnostics/client_exception_monitor_service.h"

#include "middlewares/local_storage.h"
#include "services/diagnostics/crash_reporter_service.h"
#include "support/gate.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using tk::test::run;

// The server side of the monitor: records delivered batches, can refuse
// them, and answers the signed-in test as the test says.
struct FakeServer {
  bool signedIn = true;
  bool accept = true;
  tk::test::Gate* holdBatches = nullptr;
  QList<QList<AnalyticsEventInput>> batches;

  // Both functions capture this, so the server must outlive the monitor's use of them; TearDown()
  // resets the monitor before the fixture's members go.
  AnalyticsBackend backend() {
    return {[this](QList<AnalyticsEventInput> events) -> QCoro::Task<void> {
              if (holdBatches) co_await holdBatches->passed();
              // Recorded before the refusal, so batches also holds those that failed and a resend
              // shows up as a further entry.
              batches.push_back(events);
              if (!accept) throw std::runtime_error("503");
            },
            [this](QString) -> QCoro::Task<bool> { co_return signedIn; }};
  }

  QStringList deliveredNames() const {
    QStringList names;
    // Reads the switch as it stands now, not as it was when a batch arrived; the test that flips
    // accept looks at batches directly.
    if (!accept) return names;
    for (const auto& batch : batches) {
      for (const auto& event : batch) names.push_back(event.eventName);
    }
    return names;
  }
};

class ClientExceptionMonitorServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { monitor().setBackend(_server.backend()); }
  void TearDown() override { ClientExceptionMonitorService::resetInstance(); }

  static ClientExceptionMonitorService& monitor() { return ClientExceptionMonitorService::instance(); }
  static void acceptPrivacy() { run(LocalStorage::savePrivacyAgreementAcceptedAsync()); }

  tk::test::ScopedPreferences _preferences;
  FakeServer _server;
};

TEST_F(ClientExceptionMonitorServiceTest, WithoutConsentNothingIsSent) {
  run(monitor().initializeAsync());
  run(monitor().recordAppLaunchAsync("startup"));
  // The answer false tells the caller that the marker was not delivered.
  EXPECT_FALSE(run(monitor().recordNativeCrashMarkerAsync("{}")));
  EXPECT_FALSE(monitor().isInitialized());
  EXPECT_TRUE(_server.batches.isEmpty());
}

TEST_F(ClientExceptionMonitorServiceTest, OneLaunchReportADay) {
  acceptPrivacy();
  run(monitor().recordAppLaunchAsync("startup"));
  run(monitor().recordAppLaunchAsync("resume"));
  run(monitor().recordAppLaunchAsync("resume"));
  // Three calls on one day leave one event, and the source checked below shows that it is the
  // first.
  EXPECT_EQ(_server.deliveredNames(), QStringList{"app_launch"});
  EXPECT_EQ(run(LocalStorage::getLastAppLaunchReportedDateAsync()), QDate::currentDate());
  const AnalyticsEventInput& launch = _server.batches.first().first();
  EXPECT_EQ(launch.channel, "lifecycle");
  EXPECT_EQ(launch.properties["source"], "startup");
  std::vector<std::string> keys;
  for (const auto& item : launch.properties.items()) keys.push_back(item.key());
  // Order matters in this comparison: the properties are expected in this sequence, which is not
  // alphabetical.
  EXPECT_EQ(keys, (std::vector<std::string>{"runId", "platform", "deviceType", "routeName", "source"}));
}

TEST_F(ClientExceptionMonitorServiceTest, ALaunchWaitsForASignInAndKeepsItsTime) {
  acceptPrivacy();
  _server.signedIn = false;
  run(monitor().recordAppLaunchAsync("startup"));
  EXPECT_TRUE(_server.batches.isEmpty());
  _server.signedIn = true;
  run(monitor().flushPendingAppLaunchIfPossibleAsync());
  ASSERT_EQ(_server.deliveredNames(), QStringList{"app_launch"});
  EXPECT_LT(_server.batches.first().first().occurredAtUtc.msecsTo(QDateTime::currentDateTimeUtc()), 60000);
}

TEST_F(ClientExceptionMonitorServiceTest, AFailedBatchIsSentAgainWithoutASecondEvent) {
  acceptPrivacy();
  _server.accept = false;
  run(monitor().recordAppLaunchAsync("startup"));
  // The date is stored after a delivery, not after an attempt; otherwise the refused launch would
  // count as today's report.
  EXPECT_EQ(run(LocalStorage::getLastAppLaunchReportedDateAsync()), std::nullopt);
  _server.accept = true;
  run(monitor().recordAppLaunchAsync("resume"));
  // One refused and one accepted batch. The second holds the same single event under its old
  // eventId, so the later call resent the queued launch instead of adding another.
  ASSERT_EQ(_server.batches.size(), 2);
  EXPECT_EQ(_server.batches[1].size(), 1);
  EXPECT_EQ(_server.batches[1][0].eventId, _server.batches[0][0].eventId);
  EXPECT_EQ(run(LocalStorage::getLastAppLaunchReportedDateAsync()), QDate::currentDate());
}

TEST_F(ClientExceptionMonitorServiceTest, ACrashMarkerBecomesAnExceptionEventWithItsFingerprint) {
  acceptPrivacy();
  const QString marker =
      R"({"type":"windows_unhandled_exception","code":"0xb","address":"0x1","module":"C:\\Apps\\Study\\Software\\vorazo.exe","moduleOffset":"0x10"})";
  EXPECT_TRUE(run(monitor().recordNativeCrashMarkerAsync(marker)));
  // Text that is not JSON still makes an event, with a fingerprint of the bare type instead of
  // type, code and module.
  EXPECT_TRUE(run(monitor().recordNativeCrashMarkerAsync("not json")));
  ASSERT_EQ(_server.batches.size(), 2);
  const tk::Json& first = _server.batches[0][0].properties;
  EXPECT_EQ(_server.batches[0][0].eventName, "app_exception");
  EXPECT_EQ(_server.batches[0][0].channel, "native_crash_marker");
  // A path name runs up to white space, so the redaction takes the rest.
  EXPECT_EQ(first["fingerprint"], "windows_unhandled_exception|0xb|<path_redacted>");
  EXPECT_EQ(first["nativeCrash"], true);
  EXPECT_EQ(first["errorMessage"], "Windows runner 上次运行发生未处理异常");
  EXPECT_EQ(_server.batches[1][0].properties["fingerprint"], "windows_unhandled_exception");
}

TEST_F(ClientExceptionMonitorServiceTest, AnUndeliveredMarkerAnswersFalseAndTheQueueStaysBounded) {
  acceptPrivacy();
  _server.accept = false;
  // Goes 20 past the limit; each refused event would stay in the queue, so the count below must
  // stop at the limit.
  for (int i = 0; i < ClientExceptionMonitorService::maxQueuedEvents + 20; ++i) {
    EXPECT_FALSE(run(monitor().recordNativeCrashMarkerAsync("{}")));
  }
  EXPECT_EQ(monitor().queuedEventCount(), ClientExceptionMonitorService::maxQueuedEvents);
}

TEST_F(ClientExceptionMonitorServiceTest, OverlappingFlushesDoNotSendAnEventTwice) {
  acceptPrivacy();
  tk::test::Gate gate;
  _server.holdBatches = &gate;
  // Both calls start before the gate opens, so the second meets an unfinished send. The gate must
  // open before run() waits for the first, or that wait would not end.
  auto first = monitor().recordNativeCrashMarkerAsync("{}");
  auto second = monitor().recordNativeCrashMarkerAsync("{}");
  gate.open();
  EXPECT_TRUE(run(std::move(first)));
  EXPECT_TRUE(run(std::move(second)));
  QStringList ids;
  for (const auto& batch : _server.batches) {
    for (const auto& event : batch) ids.push_back(event.eventId);
  }
  EXPECT_EQ(ids.size(), 2);
  EXPECT_NE(ids.value(0), ids.value(1));
}

TEST_F(ClientExceptionMonitorServiceTest, SwitchingTheUploadOffHoldsTheQueueUntilItIsOnAgain) {
  acceptPrivacy();
  run(monitor().initializeAsync());
  run(monitor().setUploadEnabledAsync(false));
  EXPECT_FALSE(run(monitor().recordNativeCrashMarkerAsync("{}")));
  EXPECT_EQ(run(LocalStorage::getExceptionMonitorUploadEnabledAsync()), false);
  run(monitor().setUploadEnabledAsync(true));
  // Switching the upload on again does not itself send a batch.
  EXPECT_TRUE(_server.batches.isEmpty());
}

}  // namespace
