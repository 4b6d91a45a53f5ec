/*
 * Pins down the client's pure rules without a server: reading the reply envelope, recognising lost
 * sign-ins, parsing Retry-After, and choosing the text a user sees. Replies are written as JSON
 * literals and handed straight to static functions. The tests also fix which errors count as
 * network failures and which may be retried, two separate questions with different answers for the
 * same status.
 */
#include "api/http/http_client.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;

tk::Json parse(const char* text) { return tk::json::parse(std::string_view(text)); }

// Unwrapping has three outcomes for a successful reply: an object under data is returned alone, a
// null data gives an empty object, and a list or a missing data leaves the whole envelope as it
// is.
TEST(HttpClientEnvelope, SuccessFailureAndTheUnwrappedPayload) {
  EXPECT_EQ(HttpClient::unwrapData(parse(R"({"code":0,"data":null})")), tk::Json::object());
  EXPECT_EQ(HttpClient::unwrapData(parse(R"({"code":0,"data":[1,2]})")), parse(R"({"code":0,"data":[1,2]})"));
  EXPECT_EQ(HttpClient::unwrapData(parse(R"({"code":0})")), parse(R"({"code":0})"));
  EXPECT_EQ(HttpClient::unwrapData(parse(R"({"code":0,"data":{"a":1}})")), parse(R"({"a":1})"));
  EXPECT_EQ(HttpClient::unwrapData(tk::Json()), tk::Json::object()) << "a missing body is an empty success";
  // The code outranks isSuccess, and a reply with neither passes. A reply that is not an object is
  // a JSON error, not a business failure.
  EXPECT_TRUE(HttpClient::isBusinessSuccess(parse(R"({"code":0,"isSuccess":false})")));
  EXPECT_TRUE(HttpClient::isBusinessSuccess(parse(R"({"message":"x"})")));
  EXPECT_TRUE(HttpClient::isBusinessSuccess(parse(R"({"code":0.0})")));
  EXPECT_THROW(HttpClient::ensureBusinessSuccess(parse("[1]")), tk::JsonError);

  try {
    // Success needs a numeric zero, yet the code is parsed leniently for the exception. A failure
    // can therefore carry business code 0, so callers can't take 0 as proof of success.
    HttpClient::ensureBusinessSuccess(parse(R"({"code":"0"})"));
    FAIL() << "the text \"0\" is no success";
  } catch (const ApiRequestException& error) {
    EXPECT_EQ(error.businessCode(), 0);
    EXPECT_EQ(error.statusCode(), std::nullopt);
  }
  try {
    HttpClient::ensureBusinessSuccess(parse(R"({"isSuccess":false})"));
    FAIL();
  } catch (const ApiRequestException& error) {
    EXPECT_EQ(error.message(), "请求失败");
    EXPECT_EQ(error.businessCode(), std::nullopt);
  }
  // Success is checked before anything is unwrapped, so a failed reply throws instead of yielding
  // its envelope.
  try {
    HttpClient::unwrapData(parse(R"({"code":1001,"message":"登录态已失效"})"));
    FAIL();
  } catch (const ApiRequestException& error) {
    EXPECT_EQ(error.message(), "登录态已失效");
    EXPECT_EQ(error.businessCode(), 1001);
  }
}

TEST(HttpClientEnvelope, BusinessCodesAndAuthFailures) {
  // Whole numbers and texts holding one are codes, with blanks around the digits ignored; a
  // fraction, a boolean and null give none.
  const tk::Json codes = parse(R"([12, "34", " 5 ", "x", 1.5, true, null])");
  const std::vector<std::optional<int>> expected = {12, 34, 5, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(HttpClient::_parseBusinessCode(&codes[i]), expected[i]) << i;
  // Either the code or the message is enough: code 7 means nothing here, but its message does. The
  // message must be more than a partial match, as the longer "未登录用户" is refused, and a bare string
  // is no payload even with the right wording.
  EXPECT_TRUE(HttpClient::_isAuthFailurePayload(parse(R"({"code":1002})")));
  EXPECT_TRUE(HttpClient::_isAuthFailurePayload(parse(R"({"code":"1001"})")));
  EXPECT_TRUE(HttpClient::_isAuthFailurePayload(parse(R"({"code":7,"message":"未登录"})")));
  EXPECT_TRUE(HttpClient::_isAuthFailurePayload(parse(R"({"message":"登录态已失效，请重新登录"})")));
  EXPECT_FALSE(HttpClient::_isAuthFailurePayload(parse(R"({"message":"未登录用户"})")));
  EXPECT_FALSE(HttpClient::_isAuthFailurePayload(parse(R"("未登录")")));
}

TEST(HttpClientRetryAfter, SecondsClampedAndTheThreeDateForms) {
  // The time is passed in and fixed, so the dates below have exact answers: 09:00:30 minus
  // 09:00:00 is 30 seconds.
  const QDateTime now(QDate(2026, 3, 5), QTime(9, 0, 0), Qt::UTC);
  struct Case {
    std::optional<QString> text;
    std::optional<std::chrono::seconds> expected;
  };
  // Every readable value is held between 1 and 3600 seconds. Zero, a negative number and a date an
  // hour past all become 1, and the thirty-digit number, too large for any built-in integer,
  // becomes 3600 rather than being rejected. An impossible day, a word, an empty text and an
  // absent header give no value, which differs from a wait of one second.
  const std::vector<Case> cases = {
      {"120", 120s},
      {" 120 ", 120s},
      {"0", 1s},
      {"-5", 1s},
      {"99999", 3600s},
      {"123456789012345678901234567890", 3600s},
      {"Thu, 05 Mar 2026 08:00:00 GMT", 1s},
      {"Thu, 05 Mar 2026 09:00:30 GMT", 30s},
      {"Thursday, 05-Mar-26 09:01:00 GMT", 60s},
      {"Thu Mar  5 09:02:00 2026", 120s},
      {"Thu, 32 Mar 2026 09:00:30 GMT", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HttpClient::_parseRetryAfter(c.text, now), c.expected) << c.text.value_or("<absent>").toStdString();
  }
}

TEST(HttpClientErrorMessage, SanitizedTextsAndTheirFallbacks) {
  const QString fallback = "备用";
  struct Case {
    const char* message;
    const char* expected;
  };
  // Known phrases are found inside a longer text and in any case, as "Read TIMEOUT" shows. Texts
  // that look like program internals give way to the fallback, while an ordinary sentence is kept
  // and only trimmed.
  const std::vector<Case> cases = {
      {"   ", "备用"},
      {"CONNECTION REFUSED by peer", "网络连接异常，请检查网络后重试"},
      {"Failed host lookup: x", "网络连接异常，请检查网络后重试"},
      {"Read TIMEOUT", "请求超时，请稍后重试"},
      {"Instance of 'Foo'", "备用"},
      {"type 'Null' is not a subtype", "备用"},
      {"Bad state: Exception: boom", "备用"},
      {"Status code 503 returned", "备用"},
      {"  手机号格式错误  ", "手机号格式错误"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HttpClient::errorMessage(ApiRequestException(c.message), fallback), c.expected) << c.message;
  }
  // The code decides here whatever the message says; the next check reaches the same advice from
  // the message alone, with no code.
  EXPECT_EQ(HttpClient::errorMessage(ApiRequestException("随便", 1904)),
            "该学习集已由新版本编辑，请将所有参与同步的设备升级到最新版后继续同步");
  EXPECT_EQ(HttpClient::errorMessage(ApiRequestException("当前版本过低")),
            "该学习集已由新版本编辑，请将所有参与同步的设备升级到最新版后继续同步");
  EXPECT_EQ(HttpClient::errorMessage(std::runtime_error("磁盘已满")), "磁盘已满");
}

TEST(HttpClientErrorMessage, TransportErrorsByKindAndBody) {
  using Kind = TransportError::Kind;
  // Two errors of the same kind get different texts because their socket errors differ: a refusal
  // reads as a lost connection, a missing permission sends the user to the settings.
  const TransportError refused(Kind::connectionError, "GET", "http://x", "refused", std::nullopt,
                               TransportError::SocketError{111, "refused"});
  EXPECT_TRUE(HttpClient::isNetworkException(refused));
  EXPECT_EQ(HttpClient::errorMessage(refused), "与服务器的网络连接已断开");
  const TransportError denied(Kind::connectionError, "GET", "http://x", "denied", std::nullopt,
                              TransportError::SocketError{1, "not permitted"});
  EXPECT_EQ(HttpClient::errorMessage(denied), "应用没有网络访问权限，请在系统设置中允许网络访问后重试");
  EXPECT_TRUE(HttpClient::isRetryableSyncException(TransportError(Kind::receiveTimeout, "GET", "u", "t")));
  EXPECT_FALSE(HttpClient::isNetworkException(TransportError(Kind::badCertificate, "GET", "u", "bad")));

  TransportResponse response{.statusCode = 400};
  // The nested error message is preferred to the outer one even when blank, so "参数错误" is never
  // reached.
  response.json = parse(R"({"error":{"message":"  "},"message":"参数错误"})");
  const TransportError withBody(Kind::badResponse, "POST", "u", "HTTP 400", response);
  EXPECT_EQ(HttpClient::errorMessage(withBody, "备用"), "备用") << "blanks count as a text, then fall back";
  response.json = parse(R"({"data":{"message":"数据错误"}})");
  EXPECT_EQ(HttpClient::errorMessage(TransportError(Kind::badResponse, "POST", "u", "HTTP 400", response)), "数据错误");
  EXPECT_EQ(HttpClient::errorMessage(TransportError(Kind::unknown, "GET", "u", ""), "备用"), "备用");

  // Retrying follows the status: 429 and 504 qualify, 500 does not. A server that answered was
  // reachable, so even a 503 is no network failure.
  EXPECT_TRUE(HttpClient::isRetryableSyncException(ApiRequestException("x", std::nullopt, 429)));
  EXPECT_TRUE(HttpClient::isRetryableSyncException(ApiRequestException("x", std::nullopt, 504)));
  EXPECT_FALSE(HttpClient::isRetryableSyncException(ApiRequestException("x", std::nullopt, 500)));
  EXPECT_FALSE(HttpClient::isNetworkException(ApiRequestException("x", std::nullopt, 503)));
}

// The conversion does not ask whether the status is an error: 204 is turned into an exception like
// the rest, so the caller must choose which replies to pass. With no body the text comes from the
// status.
TEST(HttpClientResponses, ErrorStatusesBecomeApiRequestExceptions) {
  TransportResponse empty503{.statusCode = 503};
  EXPECT_EQ(HttpClient::_apiExceptionFromResponse(empty503).message(), "服务器繁忙，请稍后重试");
  TransportResponse empty204{.statusCode = 204};
  const auto noContent = HttpClient::_apiExceptionFromResponse(empty204);
  EXPECT_EQ(noContent.message(), "服务请求失败，请稍后重试");
  EXPECT_EQ(noContent.statusCode(), 204);
  // No time can be passed in here, so the date must already be past for the wait to come out as
  // the one-second minimum.
  TransportResponse limited{.statusCode = 429, .headers = {{"Retry-After", "Thu, 01 Jan 2026 00:00:00 GMT"}}};
  limited.json = parse(R"({"code":"42","message":""})");
  const auto tooMany = HttpClient::_apiExceptionFromResponse(limited);
  EXPECT_EQ(tooMany.message(), "") << "an empty server message stays empty";
  EXPECT_EQ(tooMany.businessCode(), 42);
  EXPECT_EQ(tooMany.retryAfter(), 1s) << "a past HTTP date is one second";
}

}  // namespace
