/*
 * Drives the auth controller against a test server through sign-in, restart, token refresh, loss
 * of connection and sign-out. The tests compare the live session in the controller, the protected
 * entry in the preferences, and the requests the server received. Losing a session must also
 * return the account id to guest_local. Switching the listener between closed and api takes the
 * server away and brings it back.
 */
#include "controllers/auth_controller.h"

#include "api/account_api.h"
#include "controllers/account_controller.h"
#include "middlewares/local_storage.h"
#include "support/server_client_fixture.h"
#include "toolkit/storage/secret_store.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using tk::test::kPassword;
using tk::test::kPhone;
using tk::test::run;
using namespace std::chrono_literals;

class AuthControllerTest : public tk::test::ServerClientFixture {
 protected:
  // A second start: a fresh controller over the same stored state.
  void restart() {
    // The old controllers are removed before new ones are registered, and the fixture's pointers
    // move to the new ones so that later checks do not read old state. Initialization comes last,
    // when both are in place.
    auto& container = tk::Container::instance();
    container.remove<AuthController>(true);
    container.remove<AccountController>(true);
    auth = container.put(std::make_shared<AuthController>());
    account = container.put(std::make_shared<AccountController>());
    run(auth->initializeAsync(false));
  }
  QString preferencesText() const {
    // Reads the raw file instead of asking the store, so the checks see what is really on disk.
    QFile file(preferences.store()->filePath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  }
  // Writes to storage only. The running controller keeps its own session until restart loads the
  // stored one.
  void storeSession(AccountSession session) { run(LocalStorage::saveSessionAsync(std::move(session))); }
  std::size_t refreshes() { return server().requestsTo("/app-api/v1/auth/refresh").size(); }
};

TEST_F(AuthControllerTest, TheStoredSessionIsProtectedAndRestoredAtTheNextStart) {
  signIn();
  const QString token = auth->accessToken();
  const QString stored = preferencesText();
  // Neither the access token nor the refresh token may be readable in the preferences file.
  EXPECT_FALSE(stored.contains(token));
  EXPECT_FALSE(stored.contains(auth->session.value()->refreshToken));
  EXPECT_TRUE(tk::SecretStore::isProtected(*preferences.store()->getString("auth_session")));
  restart();
  ASSERT_TRUE(auth->session.value().has_value());
  EXPECT_EQ(auth->accessToken(), token);
  EXPECT_EQ(auth->currentAccountId.value(), "acc-1");
  EXPECT_EQ(account->profile.value()->phone, kPhone);
}

TEST_F(AuthControllerTest, AnExpiredStoredSessionStartsSignedOutAndAFreshTokenSignsInAgain) {
  signIn();
  AccountSession expired = *auth->session.value();
  // Both end times are moved into the past, the access token's by an hour and the session's by a
  // minute, so the restart finds nothing it can still use.
  expired.accessTokenExpiresAt = QDateTime::currentDateTime().addSecs(-3600);
  expired.sessionExpiresAt = QDateTime::currentDateTime().addSecs(-60);
  storeSession(expired);
  restart();
  EXPECT_FALSE(auth->session.value().has_value());
  EXPECT_EQ(auth->currentAccountId.value(), "guest_local");

  EXPECT_TRUE(run(auth->ensureFreshAccessTokenAsync("test")));
  // The count covers the whole test, so it also shows that the restart itself sent no refresh. The
  // stored refresh token is still good for a new session although the start was signed out.
  EXPECT_EQ(refreshes(), 1u);
  ASSERT_TRUE(auth->session.value().has_value());
  EXPECT_EQ(auth->currentAccountId.value(), "acc-1") << "the stored profile names the account";
  EXPECT_GT(auth->session.value()->sessionExpiresAt, QDateTime::currentDateTime());
}

TEST_F(AuthControllerTest, ARefreshTheServerRefusesSignsOutWhatEverItsWording) {
  struct Case {
    const char* name;
    tk::Json fault;
  };
  // A null fault leaves the server's behaviour alone and uses a forged refresh token instead. The
  // other two cases replace the answer, one with HTTP 401 and one with code 1002 in the body.
  const std::vector<Case> cases = {
      {"dead refresh token", tk::Json()},
      {"HTTP 401", {{"status", 401}, {"body", {{"message", "unauthorized"}}}}},
      {"code 1002 in another wording", {{"body", {{"code", 1002}, {"message", "令牌无效"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case ends signed out, so every round needs a new sign-in.
    signIn();
    if (c.fault.is_null()) {
      AccountSession forged = *auth->session.value();
      forged.refreshToken = "rt-unknown";
      auth->session.set(forged);
    } else {
      // The case is const, so a copy takes the path that limits the fault to refresh requests.
      tk::Json fault = c.fault;
      fault["match"] = {{"path", "/app-api/v1/auth/refresh"}};
      server().fault(fault);
    }
    EXPECT_FALSE(run(auth->refreshSessionAsync()));
    EXPECT_FALSE(auth->session.value().has_value());
    EXPECT_EQ(auth->currentAccountId.value(), "guest_local");
    // A refusal must also clear the stored session and the account profile. Otherwise the next
    // start could bring the refused session back.
    EXPECT_FALSE(run(LocalStorage::getSessionAsync()).has_value());
    EXPECT_FALSE(account->profile.value().has_value());
  }
}

TEST_F(AuthControllerTest, ARefreshWithoutTheServerKeepsTheSessionAndGoesOffline) {
  signIn();
  // An unreachable server is not a refusal: the session stays and only the offline flag changes,
  // so recovery works once the listener is back.
  useListener("closed");
  EXPECT_FALSE(run(auth->refreshSessionAsync()));
  EXPECT_TRUE(auth->session.value().has_value());
  EXPECT_TRUE(auth->isOffline.value());
  useListener("api");
  EXPECT_TRUE(run(auth->recoverOnlineStateAsync()));
  EXPECT_FALSE(auth->isOffline.value());
}

TEST_F(AuthControllerTest, ARecoveryThatFailsWhileSignedOutIsNotOffline) {
  useListener("closed");
  EXPECT_FALSE(run(auth->recoverOnlineStateAsync()));
  // With nobody signed in there is no session to keep going, so a failed recovery leaves the
  // offline flag unset.
  EXPECT_FALSE(auth->isOffline.value());
}

TEST_F(AuthControllerTest, ASignInAnswerWithoutAProfileTakesTheAccountFromTheProfileEndpoint) {
  // This account's sign-in answer leaves out the profile, so acc-9 can only come from a separate
  // profile request. That request must already carry the new access token.
  server().control("seed", {{"accounts",
                              {{"13900139000",
                                {{"password", "pw123456"}, {"accountId", "acc-9"}, {"omitProfile", true}}}}}});
  const SignInResult result = run(auth->signInWithPasswordAsync(EDeviceType::pc, "pw123456", "13900139000"));
  ASSERT_TRUE(result.isSuccess) << result.message.toStdString();
  EXPECT_EQ(auth->currentAccountId.value(), "acc-9");
  const auto fetched = server().requestsTo("/app-api/v1/account/profile");
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0]["authorization"].get<std::string>(), "Bearer " + auth->accessToken().toStdString());
}

TEST_F(AuthControllerTest, APressWhileSigningInSendsNothing) {
  server().fault({{"match", {{"path", "/app-api/v1/auth/login/password"}}}, {"delayMs", 300}});
  // The task starts running when called and is awaited only further down. The 300 ms delay keeps
  // it open, so the second call finds a sign-in under way and returns a failure without a second
  // request.
  auto first = auth->signInWithPasswordAsync(EDeviceType::pc, kPassword, kPhone);
  const SignInResult second = run(auth->signInWithPasswordAsync(EDeviceType::pc, kPassword, kPhone));
  EXPECT_FALSE(second.isSuccess);
  EXPECT_TRUE(run(std::move(first)).isSuccess);
  EXPECT_EQ(server().requestsTo("/app-api/v1/auth/login/password").size(), 1u);
}

TEST_F(AuthControllerTest, SignInFailuresGiveTheirTexts) {
  const SignInResult wrong = run(auth->signInWithPasswordAsync(EDeviceType::pc, "nope", kPhone));
  EXPECT_FALSE(wrong.isSuccess);
  // A wrong password and a lost connection must give different texts, so the user can tell them
  // apart.
  EXPECT_EQ(wrong.message, "手机号或密码错误");
  useListener("closed");
  const SignInResult offline = run(auth->signInWithSmsAsync(EDeviceType::pc, kPhone, "123456"));
  EXPECT_EQ(offline.message, "与服务器的网络连接已断开");
  EXPECT_FALSE(auth->isOffline.value() && auth->session.value()) << "nobody is signed in";
}

TEST_F(AuthControllerTest, AnSmsSignInEndToEndAndSignOut) {
  const SendSmsResult sent = run(AccountApi::requestVerifyCodeAsync("13700137000", "login"));
  EXPECT_TRUE(sent.success);
  const auto sends = server().requestsTo("/app-api/v1/auth/sms/send");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0]["rawBody"].get<std::string>(), R"({"phone":"13700137000","scene":"login"})");
  const QString code = server().smsCodeOf("13700137000");
  const SignInResult result = run(auth->signInWithSmsAsync(EDeviceType::pc, "13700137000", code));
  ASSERT_TRUE(result.isSuccess) << result.message.toStdString();
  const auto logins = server().requestsTo("/app-api/v1/auth/login/sms");
  ASSERT_EQ(logins.size(), 1u);
  // The body is compared as text, which fixes the key order and rules out extra keys. The device
  // id is taken from the resulting session, so the one sent and the one kept must agree.
  EXPECT_EQ(logins[0]["rawBody"].get<std::string>(),
            R"({"phone":"13700137000","smsCode":")" + code.toStdString() + R"(","deviceId":")" +
                auth->session.value()->deviceId.toStdString() + R"(","deviceType":"pc","agreementVersion":"v1"})");
  EXPECT_EQ(run(LocalStorage::getPhoneAsync()), "13700137000");

  run(auth->logoutAsync());
  // Sign-out tells the server once and also clears the live session, the account id and the stored
  // session.
  EXPECT_EQ(server().requestsTo("/app-api/v1/auth/logout").size(), 1u);
  EXPECT_FALSE(auth->session.value().has_value());
  EXPECT_EQ(auth->currentAccountId.value(), "guest_local");
  EXPECT_FALSE(run(LocalStorage::getSessionAsync()).has_value());
}

TEST_F(AuthControllerTest, AChangedProtectedSessionSignsOutCleanly) {
  signIn();
  QString stored = *preferences.store()->getString("auth_session");
  // Changes the third character from the end and keeps the length. An A becomes B and anything
  // else becomes A, so the stored value is certain to differ.
  stored[stored.size() - 3] = stored[stored.size() - 3] == u'A' ? u'B' : u'A';
  run(preferences.store()->setString("auth_session", stored));
  restart();
  // A protected value that can no longer be opened counts as no session, and the start goes on as
  // guest.
  EXPECT_FALSE(auth->session.value().has_value());
  EXPECT_EQ(auth->currentAccountId.value(), "guest_local");
}

}  // namespace
