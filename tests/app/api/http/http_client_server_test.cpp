/*
 * Runs the client against a live test server and checks both what callers get and what was sent.
 * Most tests sign in, prepare the server with expired tokens or a fault matched by path, make a
 * call, and then read the server's record of requests. That record is what proves how often a
 * token was refreshed and which authorization went where. The cases go on to redirects, transport
 * failures and the analytics batch.
 */
#include "api/account_api.h"
#include "api/analytics_api.h"
#include "api/http/http_client.h"
#include "support/server_client_fixture.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QTimeZone>

namespace {

using tk::test::run;
using namespace std::chrono_literals;

class HttpClientServerTest : public tk::test::ServerClientFixture {};

TEST_F(HttpClientServerTest, TheSignInBodyKeepsItsKeyOrderAndTheSessionIsInPlace) {
  signIn();
  const auto logins = server().requestsTo("/app-api/v1/auth/login/password");
  ASSERT_EQ(logins.size(), 1u);
  const QString deviceId = auth->session.value()->deviceId;
  EXPECT_FALSE(deviceId.isEmpty());
  // The raw text is compared because parsed JSON would say nothing reliable about the order of the
  // keys. The device id is taken from the session, which ties the stored id to the one sent.
  EXPECT_EQ(logins[0]["rawBody"].get<std::string>(),
            R"({"phone":"13800138000","password":"secret123","deviceId":")" + deviceId.toStdString() +
                R"(","deviceType":"pc"})");
  EXPECT_EQ(logins[0]["authorization"], nullptr) << "nobody signed in yet";
  EXPECT_EQ(auth->currentAccountId.value(), "acc-1");
  EXPECT_EQ(account->profile.value()->nickname, "岚屿用户");
}

TEST_F(HttpClientServerTest, AnExpiredTokenIsRefreshedOnceAndTheRequestSentAgainWithTheNewOne) {
  signIn();
  // Copied before the refresh replaces it, so the two sends can be told apart: the first must
  // carry this token, the second its successor.
  const QString first = auth->accessToken();
  expireAccessTokens();
  const AccountProfile profile = run(AccountApi::fetchProfileAsync());
  EXPECT_EQ(profile.accountId, "acc-1");
  EXPECT_EQ(server().requestsTo("/app-api/v1/auth/refresh").size(), 1u);
  const auto fetches = server().requestsTo("/app-api/v1/account/profile");
  ASSERT_EQ(fetches.size(), 2u);
  EXPECT_EQ(fetches[0]["authorization"].get<std::string>(), "Bearer " + first.toStdString());
  EXPECT_EQ(fetches[1]["authorization"].get<std::string>(), "Bearer " + auth->accessToken().toStdString());
  EXPECT_NE(auth->accessToken(), first);
}

TEST_F(HttpClientServerTest, FiveConcurrentUnauthorizedRequestsShareOneRefresh) {
  signIn();
  expireAccessTokens();
  // Holding the refresh back for 300 ms gives all five requests time to be turned down while it is
  // still under way. With a quick answer, a late one might miss the sharing this test is about.
  server().fault({{"match", {{"method", "POST"}, {"path", "/app-api/v1/auth/refresh"}}}, {"delayMs", 300}});
  std::vector<QCoro::Task<AccountProfile>> fetches;
  // Each task starts running when it is created, so all five are in flight before the first is
  // waited for.
  for (int i = 0; i < 5; ++i) fetches.push_back(AccountApi::fetchProfileAsync());
  for (auto& fetch : fetches) EXPECT_EQ(run(std::move(fetch)).accountId, "acc-1");
  EXPECT_EQ(server().requestsTo("/app-api/v1/auth/refresh").size(), 1u);
  const auto sent = server().requestsTo("/app-api/v1/account/profile");
  // Five requests, each sent once with the old token and once with the new, make ten; the count
  // below finds the five that carry the renewed one.
  ASSERT_EQ(sent.size(), 10u);
  const std::string renewed = "Bearer " + auth->accessToken().toStdString();
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [&](const auto& e) { return e["authorization"] == renewed; }), 5);
}

// The tokens are expired as in the tests above, but here the 401 goes straight to the caller and
// the refresh address is never contacted.
TEST_F(HttpClientServerTest, AnUnauthorizedEventsBatchIsNotRefreshed) {
  signIn();
  expireAccessTokens();
  try {
    run(HttpClient::postAsync("/app-api/v1/events/batch", tk::Json{{"events", tk::Json::array()}}, std::nullopt, true));
    FAIL() << "a 401 of a request without refresh is raised";
  } catch (const ApiRequestException& error) {
    EXPECT_EQ(error.statusCode(), 401);
    EXPECT_EQ(error.message(), "登录态已失效，请重新登录");
  }
  EXPECT_TRUE(server().requestsTo("/app-api/v1/auth/refresh").empty());
}

TEST_F(HttpClientServerTest, ABusinessAuthFailureRefreshesAndAFailedRefreshHandsBackTheFirstBody) {
  signIn();
  // The sign-in failure is told by the body's code, not by a 401 status. It still sets off one
  // refresh, which fails with a code of its own.
  server().fault({{"match", {{"path", "/app-api/v1/test/echo"}}},
                  {"body", {{"code", 1001}, {"message", "未登录"}, {"data", nullptr}}}});
  server().fault({{"match", {{"path", "/app-api/v1/auth/refresh"}}},
                  {"body", {{"code", 5}, {"message", "刷新暂不可用"}, {"data", nullptr}}}});
  // The call returns normally with the first body instead of throwing the refresh's error. The
  // failure surfaces only when the caller unwraps it, as 1001 and not 5, so a caller that skips
  // unwrapping would take it for a reply.
  const tk::Json body = run(HttpClient::getAsync("/app-api/v1/test/echo"));
  EXPECT_EQ(body["code"], 1001);
  EXPECT_EQ(server().requestsTo("/app-api/v1/auth/refresh").size(), 1u);
  EXPECT_TRUE(auth->session.value().has_value()) << "another wording keeps the session";
  try {
    HttpClient::unwrapData(body);
    FAIL();
  } catch (const ApiRequestException& error) {
    EXPECT_EQ(error.businessCode(), 1001);
  }
}

// A 204 is a success in HTTP but not to this client, which raises it with the general text.
// Separate paths keep the two faults from answering each other's request.
TEST_F(HttpClientServerTest, StatusesOutsideTheAcceptedOnesBecomeApiRequestExceptions) {
  server().fault({{"match", {{"path", "/app-api/v1/test/echo"}}}, {"status", 204}});
  server().fault({{"match", {{"path", "/app-api/v1/test/echo2"}}},
                  {"status", 429},
                  {"headers", {{"Retry-After", "Wed, 01 Jan 2025 00:00:00 GMT"}}}});
  try {
    run(HttpClient::getAsync("/app-api/v1/test/echo"));
    FAIL();
  } catch (const ApiRequestException& error) {
    EXPECT_EQ(error.statusCode(), 204);
    EXPECT_EQ(error.message(), "服务请求失败，请稍后重试");
  }
  try {
    run(HttpClient::getAsync("/app-api/v1/test/echo2"));
    FAIL();
  } catch (const ApiRequestException& error) {
    EXPECT_EQ(error.statusCode(), 429);
    EXPECT_EQ(error.message(), "服务器繁忙，请稍后重试");
    EXPECT_EQ(error.retryAfter(), 1s);
    EXPECT_TRUE(HttpClient::isRetryableSyncException(error));
  }
}

TEST_F(HttpClientServerTest, TheBearerStaysWithTheBaseOriginAcrossRedirects) {
  signIn();
  // The files listener has an origin of its own, so following this redirect leaves the API's
  // origin; the other redirect is a relative path and stays there.
  const std::string elsewhere = server().base("files").toStdString() + "/landing";
  server().fault({{"match", {{"path", "/app-api/v1/test/echo-away"}}}, {"status", 302}, {"headers", {{"Location", elsewhere}}}});
  server().fault({{"match", {{"path", "/app-api/v1/test/echo-home"}}},
                  {"status", 307},
                  {"headers", {{"Location", "/app-api/v1/test/echo-landed"}}}});
  EXPECT_EQ(run(HttpClient::getAsync("/app-api/v1/test/echo-away"))["data"]["listener"], "files");
  const auto landed = server().requestsTo("/landing", "files");
  ASSERT_EQ(landed.size(), 1u);
  // The request did arrive at the other listener, but without the token: sending it along would
  // hand the session to a different origin.
  EXPECT_EQ(landed[0]["authorization"], nullptr);

  run(HttpClient::getAsync("/app-api/v1/test/echo-home"));
  const auto home = server().requestsTo("/app-api/v1/test/echo-landed");
  ASSERT_EQ(home.size(), 1u);
  EXPECT_EQ(home[0]["authorization"].get<std::string>(), "Bearer " + auth->accessToken().toStdString());
}

TEST_F(HttpClientServerTest, EachFailureBelowTheServerHasItsOwnKind) {
  using Kind = TransportError::Kind;
  struct Case {
    const char* listener;
    const char* method;
    qsizetype bodyBytes;
    bool stall;
    Kind expected;
    bool tls = false;
  };
  // The stage at which a request gets stuck decides the kind. Ten bytes leave at once, so the wait
  // is for the answer and ends as a receive timeout; 64 << 20 is 67,108,864 bytes, more than the
  // connection takes in while nobody reads, so the sending itself times out. In the last row TLS
  // is spoken to a listener that never replies, and an unfinished handshake counts as still
  // connecting.
  const std::vector<Case> cases = {
      {"closed", "GET", 0, false, Kind::connectionError},
      {"badtls", "GET", 0, false, Kind::badCertificate},
      {"blackhole", "GET", 0, false, Kind::receiveTimeout},
      {"api_tls", "GET", 0, true, Kind::receiveTimeout},
      {"api_tls", "POST", 10, true, Kind::receiveTimeout},
      {"api", "POST", 10, true, Kind::receiveTimeout},
      {"blackhole", "POST", 64 << 20, false, Kind::sendTimeout},
      {"blackhole", "GET", 0, false, Kind::connectionTimeout, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.listener) + " " + c.method);
    // Reset comes before the fault is set, so one case's stall does not reach the next and this
    // case's own stays in place.
    server().control("reset");
    if (c.stall) server().fault({{"match", {{"path", "/app-api/v1/test/echo"}}}, {"stall", true}});
    useListener(c.listener, 1200ms, c.tls);
    try {
      if (c.bodyBytes > 0) {
        run(HttpClient::postAsync("/app-api/v1/test/echo", tk::Json{{"blob", std::string(c.bodyBytes, 'x')}}));
      } else {
        run(HttpClient::getAsync("/app-api/v1/test/echo"));
      }
      // This marks the test as failed but lets the loop go on; FAIL would return and skip the
      // remaining cases.
      ADD_FAILURE() << "the request succeeded";
    } catch (const TransportError& error) {
      // Names are compared instead of enum values so that a mismatch prints readable words.
      EXPECT_EQ(TransportError::kindName(error.kind()).toStdString(), TransportError::kindName(c.expected).toStdString());
      // A bad certificate is the one kind in the table that is not a network failure.
      EXPECT_EQ(HttpClient::isNetworkException(error), c.expected != Kind::badCertificate);
    }
  }
}

TEST_F(HttpClientServerTest, TheTlsListenerAnswersUnderTheTestCa) {
  useListener("api_tls");
  const BootstrapConfig config = run(AccountApi::fetchBootstrapAsync());
  EXPECT_TRUE(config.authCapabilities.passwordLoginEnabled);
  // The listener is named in the lookup, so the request is shown to have gone over TLS and not to
  // the plain API.
  EXPECT_EQ(server().requestsTo("/app-api/v1/app/bootstrap", "api_tls").size(), 1u);
}

}  // namespace

namespace {

TEST_F(HttpClientServerTest, AnalyticsEventsGoInOrderWithTheBearerAndAreNeverRefreshed) {
  signIn();
  // The zone is 8 × 3600 = 28,800 seconds ahead of UTC, so 17:07:02 must be sent as 09:07:02.000Z.
  // A local time in a field named for UTC shows that the conversion happens on the way out.
  const QDateTime localTime(QDate(2026, 3, 5), QTime(17, 7, 2), QTimeZone(8 * 3600));
  const AnalyticsEventInput event{.eventId = "e-1", .eventName = "app_launch", .deviceId = "d-1",
                                  .clientPlatform = "windows", .occurredAtUtc = localTime, .channel = "lifecycle",
                                  .properties = tk::Json{{"source", "startup"}}};
  const BatchEventResult result = run(AnalyticsApi::batchTrackAsync({event}));
  EXPECT_EQ(result.acceptedCount, 1);
  // A count the reply leaves out stays absent instead of turning into zero.
  EXPECT_EQ(result.duplicateCount, std::nullopt);
  const auto sent = server().requestsTo("/app-api/v1/events/batch");
  ASSERT_EQ(sent.size(), 1u);
  // Compared as raw text, which fixes the key order, the milliseconds and the Z along with the
  // values.
  EXPECT_EQ(sent[0]["rawBody"].get<std::string>(),
            R"({"events":[{"eventId":"e-1","eventName":"app_launch","deviceId":"d-1","clientPlatform":"windows",)"
            R"("occurredAtUtc":"2026-03-05T09:07:02.000Z","channel":"lifecycle","properties":{"source":"startup"}}]})");
  EXPECT_EQ(sent[0]["authorization"].get<std::string>(), "Bearer " + auth->accessToken().toStdString());
  const AnalyticsBackend backend = AnalyticsApi::backend();
  EXPECT_TRUE(run(backend.ensureSignedInAsync("app_launch")));
}

}  // namespace
