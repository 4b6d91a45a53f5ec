// The realtime hub client against the test server's hub: notices, the
// token's place, the automatic reconnect and its waits, the service's own
// restarts, refused handshakes and the connection gate. The waits are
// shortened so no test waits for the real ones.
#include "services/sync/sync_realtime_service.h"

#include "api/http/http_client.h"
#include "middlewares/local_storage.h"
#include "services/sync/sync_timing.h"
#include "support/captured_log.h"
#include "support/eventually.h"
#include "support/server_client_fixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <deque>
#include <stdexcept>

namespace {

using Ms = std::chrono::milliseconds;
using tk::test::eventually;
using tk::test::run;

// Feeds hubRestartDelay in SetUp. Tests use it as a lower bound for restarts and wait twice as
// long to show that none comes.
constexpr int kRestartMs = 300;
// Timers may fire a little early and a loaded server logs arrivals late.
constexpr int kSlackMs = 50;
const std::string kHub = "/app-api/v1/sync/hub";

// Takes the argument list as raw JSON so that a test can also send lists the service has to
// ignore.
tk::Json notice(tk::Json arguments) {
  return {{"message", {{"type", 1}, {"target", "studySetChanged"}, {"arguments", std::move(arguments)}}}};
}

// The id is JSON rather than a string, so a number such as 42 can stand in its place.
tk::Json changedBy(tk::Json studySetId, const QString& deviceId) {
  return tk::Json::array({{{"studySetId", std::move(studySetId)}, {"changedByDeviceId", deviceId.toStdString()}}});
}

class SyncRealtimeServiceTest : public tk::test::ServerClientFixture {
 protected:
  // SyncTiming::current() is shared state, so it is copied before the first change and put back in
  // TearDown. The short waits are in place before the service is built.
  void SetUp() override {
    ServerClientFixture::SetUp();
    _savedTiming = SyncTiming::current();
    SyncTiming& timing = SyncTiming::current();
    timing.scale = 1.0;
    // Four reconnect attempts follow a loss: at once, then after 300, 600 and 900 ms. Tests derive
    // both their request counts and their gaps from these values.
    timing.hubReconnectDelays[0] = Ms(0);
    timing.hubReconnectDelays[1] = Ms(300);
    timing.hubReconnectDelays[2] = Ms(600);
    timing.hubReconnectDelays[3] = Ms(900);
    timing.hubRestartDelay = Ms(kRestartMs);
    timing.hubKeepAliveInterval = Ms(100);
    // Long enough that silence plays no part, except in the test that shortens it.
    timing.hubServerTimeout = Ms(20000);
    service = std::make_shared<SyncRealtimeService>();
    service->pullAllEnabledStudySetsAfterReconnectAsync = [this]() -> QCoro::Task<> {
      ++reconnectPulls;
      co_return;
    };
    service->pullStudySetAfterRealtimeNotificationAsync = [this](QString studySetId) -> QCoro::Task<> {
      pulled << studySetId;
      co_return;
    };
  }
  void TearDown() override {
    // The service stops first, while the shortened timing and the server are still there, so no
    // link or waiting restart reaches into the next test.
    run(service->stopAsync());
    SyncTiming::current() = _savedTiming;
    ServerClientFixture::TearDown();
  }

  QString ownDevice() { return run(LocalStorage::getDeviceAsync()).value_or(QString()); }
  std::vector<tk::Json> negotiations() { return server().requestsTo(kHub + "/negotiate"); }
  // Answers the next requests to the path with 503, as many as given, and then lets them through.
  // The hub path itself is matched as GET and the negotiation as POST.
  void refuse(const std::string& path, int times) {
    server().fault({{"match", {{"method", path == kHub ? "GET" : "POST"}, {"path", path}}},
                    {"status", 503},
                    {"times", times}});
  }
  // Leaves one negotiation and one reconnect pull behind, the baseline for the counts in the
  // tests.
  void connect() {
    signIn();
    run(service->startAsync());
    ASSERT_TRUE(service->isConnected());
  }

  std::shared_ptr<SyncRealtimeService> service;
  QStringList pulled;
  // The first connection counts too: 1 after connect(), 2 after one reconnect.
  int reconnectPulls = 0;

 private:
  SyncTiming _savedTiming;
};

TEST_F(SyncRealtimeServiceTest, AnotherDevicesPushPullsWithinASecondAndTheTokenTravelsInTheHeaderOnly) {
  // Starts capturing before connect(), so the token check at the end also covers lines logged
  // while the link is made.
  tk::test::CapturedLog log;
  connect();
  EXPECT_EQ(reconnectPulls, 1);
  server().bindCloudCopy(tk::test::kPhone, "set-1", "device-b");
  run(HttpClient::postAsync(
      "/app-api/v1/sync/push",
      tk::Json{{"deviceId", "device-b"},
               {"studySetId", "set-1"},
               {"changes", tk::Json::array({{{"clientChangeId", "c1"}, {"objectType", "StudySet"},
                                             {"objectId", "set-1"}, {"operation", "upsert"},
                                             {"baseRevision", 0}, {"payloadJson", "{}"}}})}}));
  // The push goes out as device-b, so the service must treat the resulting notice as foreign and
  // pull within 1000 ms.
  EXPECT_TRUE(eventually([&] { return !pulled.isEmpty(); }, "the pull after another device's push", 1000));
  EXPECT_EQ(pulled, QStringList{"set-1"});

  const auto upgrades = server().requestsTo(kHub);
  ASSERT_EQ(upgrades.size(), 1u);
  // The token is looked for in the recorded query as well as in the header, because a token sent
  // in both places would pass a header check alone.
  EXPECT_EQ(upgrades[0]["query"].get<std::string>().find("access_token"), std::string::npos);
  EXPECT_EQ(upgrades[0]["authorization"], "Bearer " + auth->accessToken().toStdString());
  EXPECT_EQ(negotiations().at(0)["authorization"], upgrades[0]["authorization"]);
  const tk::Json connections = server().control("hubConnections");
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0]["tokenIn"], "header");
  // With a keep-alive of 100 ms, two pings need only a few hundred milliseconds.
  EXPECT_TRUE(eventually([&] { return server().control("hubConnections")[0]["pings"].get<int>() >= 2; },
                         "the client's pings"));
  for (const QString& line : log.lines) EXPECT_FALSE(line.contains(auth->accessToken())) << line.toStdString();
}

TEST_F(SyncRealtimeServiceTest, AFailedPullIsLoggedAndTheLinkStays) {
  service->pullStudySetAfterRealtimeNotificationAsync = [this](QString studySetId) -> QCoro::Task<> {
    pulled << studySetId;
    throw std::runtime_error("the pull broke");
    // Never reached, but it makes the lambda a coroutine: the exception then travels in the task
    // and surfaces when the service awaits it, not at the call.
    co_return;
  };
  tk::test::CapturedLog log;
  connect();
  server().control("hubSend", notice(changedBy("set-1", "device-b")));
  const QString failure =
      QStringLiteral("[SyncRealtimePullFailed] studySetId=set-1, changedByDeviceId=device-b, error=");
  // Prefix and exception text are matched apart, which leaves open what stands between them.
  const auto logged = [&] {
    return std::any_of(log.lines.begin(), log.lines.end(), [&](const QString& line) {
      return line.startsWith(failure) && line.contains(QStringLiteral("the pull broke"));
    });
  };
  EXPECT_TRUE(eventually(logged, "the failure's log line"));
  // A second notice proves that the link still delivers after the failure, which isConnected()
  // alone would not show.
  server().control("hubSend", notice(changedBy("set-2", "device-b")));
  EXPECT_TRUE(eventually([&] { return pulled.contains("set-2"); }, "the next notice's pull"));
  EXPECT_TRUE(service->isConnected());
}

TEST_F(SyncRealtimeServiceTest, OnlyWellFormedNoticesOfOtherDevicesPull) {
  connect();
  const QString own = ownDevice();
  ASSERT_FALSE(own.isEmpty());
  // The first seven must not pull: no arguments, a string for the object, an empty id, a missing
  // id, the own device, text that is no JSON and an unknown type. The last three must: a number as
  // id is pulled as "42", and a missing device id counts as foreign.
  const std::vector<tk::Json> sent = {
      notice(tk::Json::array()),
      notice(tk::Json::array({"set-x"})),
      notice(changedBy("", "device-b")),
      notice(tk::Json::array({{{"changedByDeviceId", "device-b"}}})),
      notice(changedBy("set-own", own)),
      {{"raw", "not json\x1e"}},
      {{"message", {{"type", 99}, {"target", "studySetChanged"}}}},
      notice(changedBy(42, "device-b")),
      notice(tk::Json::array({{{"studySetId", "set-unknown-device"}}})),
      notice(changedBy("set-last", "device-b")),
  };
  for (const auto& message : sent) server().control("hubSend", message);
  // The last notice marks the end: once it is pulled, the earlier ones have had their turn and the
  // exact list can be compared.
  EXPECT_TRUE(eventually([&] { return pulled.contains("set-last"); }, "the last notice's pull"));
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(pulled, (QStringList{"42", "set-unknown-device", "set-last"}));
  EXPECT_TRUE(service->isConnected());
}

TEST_F(SyncRealtimeServiceTest, NoticesPullEvenWithoutAStoredDevice) {
  connect();
  // Now the own id and the notice's id are both empty. A bare comparison would call them equal and
  // drop the notice.
  run(LocalStorage::saveDeviceAsync(QString()));
  server().control("hubSend", notice(changedBy("set-1", "")));
  EXPECT_TRUE(eventually([&] { return pulled == QStringList{"set-1"}; }, "the pull"));
}

TEST_F(SyncRealtimeServiceTest, AKilledSocketReconnectsAfterTheWaitsWithOneReconnectPull) {
  connect();
  // The attempt made at once and the one 300 ms later are refused; the third, 600 ms after that,
  // connects. That makes three new negotiations, since refused ones are recorded too.
  refuse(kHub + "/negotiate", 2);
  const size_t before = negotiations().size();
  server().control("hubDrop");
  EXPECT_TRUE(eventually([&] { return reconnectPulls == 2; }, "the reconnect pull"));
  EXPECT_TRUE(service->isConnected());
  const auto attempts = negotiations();
  ASSERT_EQ(attempts.size(), before + 3);
  const auto at = [&](size_t i) { return attempts[before + i]["t_ms"].get<qint64>(); };
  EXPECT_GE(at(1) - at(0), 300 - kSlackMs);
  EXPECT_GE(at(2) - at(1), 600 - kSlackMs);
  // The dropped connection has left the server's list and only the new one remains.
  EXPECT_EQ(server().control("hubConnections").size(), 1u);
  EXPECT_EQ(reconnectPulls, 2);
}

TEST_F(SyncRealtimeServiceTest, AfterTheLastReconnectFailsTheServiceRestartsUntilTheHubAnswers) {
  connect();
  // Six refusals use up the four reconnect attempts and two restarts, so the third restart
  // connects: seven negotiations in all.
  refuse(kHub + "/negotiate", 6);
  const size_t before = negotiations().size();
  server().control("hubDrop");
  EXPECT_TRUE(eventually([&] { return reconnectPulls == 2; }, "the connection after the restarts"));
  const auto attempts = negotiations();
  ASSERT_EQ(attempts.size(), before + 7);
  // Four reconnect attempts, then the restarts, each after the restart wait.
  for (size_t i = 4; i < 7; ++i) {
    EXPECT_GE(attempts[before + i]["t_ms"].get<qint64>() - attempts[before + i - 1]["t_ms"].get<qint64>(),
              kRestartMs - kSlackMs);
  }
  EXPECT_TRUE(service->isConnected());
}

TEST_F(SyncRealtimeServiceTest, AReconnectCarriesTheTokenOfTheMoment) {
  connect();
  const std::string first = auth->accessToken().toStdString();
  // Replaces the token while the link is open, so the first connection still stands on the old
  // one.
  ASSERT_TRUE(run(auth->refreshSessionAsync()));
  const std::string current = "Bearer " + auth->accessToken().toStdString();
  // Without this guard an unchanged token would let the checks below pass for the wrong reason.
  ASSERT_NE(current, "Bearer " + first);
  server().control("hubDrop");
  EXPECT_TRUE(eventually([&] { return reconnectPulls == 2; }, "the reconnect pull"));
  EXPECT_EQ(negotiations().back()["authorization"], current);
  EXPECT_EQ(server().requestsTo(kHub).back()["authorization"], current);
}

struct CloseCase {
  // Becomes the suffix of the test's name, so it must be unique and free of spaces.
  const char* name;
  tk::Json close;
  // A close that allows it reconnects at once; any other waits for the
  // service's restart.
  int leastWaitMs;
};

class SyncRealtimeCloseTest : public SyncRealtimeServiceTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SyncRealtimeCloseTest, TheServersCloseMessageEndsTheLinkAndItComesBack) {
  connect();
  // Started before the close is sent, so the measured time can only be longer than the wait. For
  // the restart cases it must reach 300 - 50 = 250 ms.
  QElapsedTimer sinceClose;
  sinceClose.start();
  server().control("hubSend", {{"message", GetParam().close}});
  EXPECT_TRUE(eventually([&] { return reconnectPulls == 2; }, "the connection after the close"));
  EXPECT_GE(sinceClose.elapsed(), GetParam().leastWaitMs - kSlackMs);
  EXPECT_TRUE(service->isConnected());
  // One negotiation from connect() and one for the return: the first new attempt already succeeds.
  EXPECT_EQ(negotiations().size(), 2u);
  EXPECT_EQ(server().control("hubConnections").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Closes, SyncRealtimeCloseTest,
    ::testing::Values(CloseCase{"AllowingReconnect", {{"type", 7}, {"allowReconnect", true}}, 0},
                      CloseCase{"WithAnError", {{"type", 7}, {"error", "server restarting"}}, kRestartMs},
                      CloseCase{"Plain", {{"type", 7}}, kRestartMs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncRealtimeServiceTest, ASilentServerCountsAsLost) {
  SyncTiming::current().hubServerTimeout = Ms(400);
  // A ping every 60000 ms is far beyond the 400 ms the client waits, so the link falls silent
  // right after connecting.
  server().control("hubKnobs", {{"pingMs", 60000}});
  connect();
  // The server stays silent after the reconnect as well, so the link is lost again and the count
  // may already have passed 2.
  EXPECT_TRUE(eventually([&] { return reconnectPulls >= 2; }, "the reconnect after the silence"));
}

struct RefusalCase {
  const char* name;
  // An empty object leaves the server's behaviour alone; the refusal then comes from refusedPath.
  tk::Json knobs;
  std::string refusedPath;
};

class SyncRealtimeRefusalTest : public SyncRealtimeServiceTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SyncRealtimeRefusalTest, ARefusedStartConnectsNothingAndRestartsLater) {
  if (!GetParam().knobs.empty()) server().control("hubKnobs", GetParam().knobs);
  if (!GetParam().refusedPath.empty()) refuse(GetParam().refusedPath, 1);
  signIn();
  run(service->startAsync());
  EXPECT_FALSE(service->isConnected());
  EXPECT_EQ(reconnectPulls, 0);
  // Clears the handshake fault before the restart is due. A refused path needs no clearing,
  // because its single refusal is already spent.
  server().control("hubKnobs", tk::Json::object());
  EXPECT_TRUE(eventually([&] { return service->isConnected(); }, "the restart's connection"));
  // The failed start negotiated once, even where that request was refused, and the restart once
  // more.
  EXPECT_EQ(negotiations().size(), 2u);
  EXPECT_EQ(reconnectPulls, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SyncRealtimeRefusalTest,
    ::testing::Values(RefusalCase{"HandshakeError", {{"handshakeError", "no"}}, ""},
                      RefusalCase{"MalformedHandshake", {{"malformedHandshake", true}}, ""},
                      RefusalCase{"UpgradeRefused", tk::Json::object(), kHub},
                      RefusalCase{"NegotiationRefused", tk::Json::object(), kHub + "/negotiate"}),
    [](const auto& info) { return std::string(info.param.name); });

// The gate's answers in the order it is asked: before the token refresh,
// before the connection is built, after it started.
class SyncRealtimeGateTest : public SyncRealtimeServiceTest, public ::testing::WithParamInterface<std::vector<bool>> {};

TEST_P(SyncRealtimeGateTest, AGateThatTurnsFalseEndsTheStartWithoutAConnectionOrRestart) {
  std::deque<bool> answers(GetParam().begin(), GetParam().end());
  service->shouldConnectAsync = [&answers]() -> QCoro::Task<bool> {
    // When the answers run out the gate says yes, so an unwanted later start would connect and
    // show up in the counts below.
    const bool answer = answers.empty() || answers.front();
    if (!answers.empty()) answers.pop_front();
    co_return answer;
  };
  signIn();
  run(service->startAsync());
  // An empty queue proves that the gate was asked at every point up to the one that said no.
  EXPECT_TRUE(answers.empty());
  EXPECT_FALSE(service->isConnected());
  QTest::qWait(2 * kRestartMs);
  EXPECT_EQ(reconnectPulls, 0);
  // Only the three-answer case gets as far as negotiating; the shorter ones end before any
  // request.
  EXPECT_EQ(negotiations().size(), GetParam().size() == 3 ? 1u : 0u);
  EXPECT_TRUE(server().control("hubConnections").empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, SyncRealtimeGateTest,
                         ::testing::Values(std::vector<bool>{false}, std::vector<bool>{true, false},
                                           std::vector<bool>{true, true, false}));

TEST_F(SyncRealtimeServiceTest, SignedOutOrStoppedNothingConnectsLater) {
  // Signed out, this start sends no negotiation, as the final count of 1 shows.
  run(service->startAsync());
  signIn();
  // The refused start leaves a restart waiting, which stopAsync() has to cancel.
  refuse(kHub + "/negotiate", 1);
  run(service->startAsync());
  run(service->stopAsync());
  QTest::qWait(2 * kRestartMs);
  EXPECT_EQ(negotiations().size(), 1u);
  EXPECT_FALSE(service->isConnected());
}

TEST_F(SyncRealtimeServiceTest, AStartWhileConnectedOpensNoSecondConnection) {
  connect();
  // Must neither negotiate nor pull again, so both counts stay at 1.
  run(service->startAsync());
  EXPECT_EQ(negotiations().size(), 1u);
  EXPECT_EQ(reconnectPulls, 1);
}

// Needs no fixture, because the address is worked out from the base alone, with or without its
// trailing slash.
TEST(SyncRealtimeHubAddress, OneSlashBeforeTheHubPath) {
  for (const char* base : {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"}) {
    EXPECT_EQ(SyncRealtimeService::hubAddress(QUrl(base)), QUrl("http://127.0.0.1:8080/app-api/v1/sync/hub")) << base;
  }
}

}  // namespace
