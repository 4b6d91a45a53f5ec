/*
 * Sets up and takes down the client side of a test around a FakeServer that the whole suite
 * shares. SetUp resets the server, points HttpClient at it and registers the controllers, and
 * TearDown undoes this in reverse, ending with the transport the environment describes. Tests then
 * steer the server through server() and the client through auth and account. A derived fixture
 * that overrides SetUp or TearDown must call these versions too.
 */
#pragma once

// A test of the server client against the loopback test server: one server
// per test suite, reset before each test; the client's transport points at
// it and a session controller is registered on a private preferences store.
#include "api/http/http_client.h"
#include "controllers/account_controller.h"
#include "controllers/auth_controller.h"
#include "support/fake_server.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "toolkit/di/container.h"

#include <gtest/gtest.h>

#include <memory>

namespace tk::test {

inline const QString kPhone = QStringLiteral("13800138000");
inline const QString kPassword = QStringLiteral("secret123");

class ServerClientFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { _server = new FakeServer; }
  static void TearDownTestSuite() {
    delete _server;
    _server = nullptr;
  }
  void SetUp() override {
    server().control("reset");
    useListener("api");
    auto& container = tk::Container::instance();
    auth = container.put(std::make_shared<AuthController>());
    account = container.put(std::make_shared<AccountController>());
  }
  void TearDown() override {
    auto& container = tk::Container::instance();
    container.remove<AccountController>(true);
    container.remove<AuthController>(true);
    HttpClient::useServerTransport(ServerTransportConfig::fromEnvironment());
  }

  static FakeServer& server() { return *_server; }
  // The one wait serves as connect, send and receive timeout alike, so a test that passes 200 ms
  // shortens all three. Calling it again replaces the transport SetUp chose.
  static void useListener(const char* listener, std::chrono::milliseconds wait = std::chrono::milliseconds(8000),
                          bool tls = false) {
    HttpClient::useServerTransport({.baseUrl = QUrl(server().base(listener, tls)),
                                    .extraCaFile = server().caFile(),
                                    .connectTimeout = wait,
                                    .sendTimeout = wait,
                                    .receiveTimeout = wait});
  }
  void signIn() {
    // ASSERT_TRUE leaves only this method: a caller that must not go on without a session has to
    // check HasFatalFailure() itself.
    const SignInResult result = run(auth->signInWithPasswordAsync(EDeviceType::pc, kPassword, kPhone));
    ASSERT_TRUE(result.isSuccess) << result.message.toStdString();
  }
  static void expireAccessTokens() { server().control("seed", {{"expireAllAccessTokens", true}}); }

  // Built before SetUp and destroyed after TearDown, and declared ahead of the controllers, so the
  // private store outlasts the pointers held here.
  ScopedPreferences preferences;
  std::shared_ptr<AuthController> auth;
  std::shared_ptr<AccountController> account;

 private:
  // Owned by the suite hooks and null outside them, so server() may only be called between the
  // two.
  static inline FakeServer* _server = nullptr;
};

}  // namespace tk::test
