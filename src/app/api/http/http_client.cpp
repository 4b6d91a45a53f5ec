/*
 * Sends JSON requests through one shared transport and turns the answers into bodies or
 * exceptions. The verb methods fill a TransportRequest and hand it to _sendWithAuthRetryAsync,
 * which refreshes the session and resends when the answer reports a failed sign-in, either by
 * status 401 or by a code or text inside the body. The envelope is left to unwrapData and
 * ensureBusinessSuccess, to be called on the returned body. Failures leave as ApiRequestException
 * or TransportError, and the functions that classify errors and word them for the user read both
 * types.
 */
#include "api/http/http_client.h"

#include "api/http/http_date.h"
#include "api/models/model_json.h"
#include "api/http/account_session_provider.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <memory>

Q_LOGGING_CATEGORY(lcHttpClient, "Vorazo.HttpClient")

namespace {

// Holds a pointer rather than the transport itself, so that it can be created late and replaced.
std::unique_ptr<ServerTransport>& transportSlot() {
  static std::unique_ptr<ServerTransport> transport;
  return transport;
}

// Looks the provider up on every call. The transport is given this function and not a token, so it
// can ask again after a refresh. Without a provider the token is empty.
QString registeredAccessToken() {
  const auto auth = AccountSessionProvider::current();
  return auth ? auth->accessToken() : QString();
}

// Callers keep references to this object, so it has to be a static and not a temporary.
const tk::Json& emptyObject() {
  static const tk::Json empty = tk::Json::object();
  return empty;
}

// A missing body counts as an empty object; anything but an object fails.
const tk::Json& envelopeOf(const tk::Json& body) {
  if (body.is_null()) return emptyObject();
  if (!body.is_object()) throw tk::JsonError("the server's answer is not a JSON object");
  return body;
}

// Answers nullptr for a missing key, but a key holding null gives a pointer to that null. The
// envelope rules depend on the difference: a "code" of null is present and is no success.
const tk::Json* member(const tk::Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

// Treats a null value like a missing key, so that no text is ever made from null.
const tk::Json* presentMember(const tk::Json& map, const char* key) {
  const tk::Json* value = member(map, key);
  return value && !value->is_null() ? value : nullptr;
}

const tk::Json* objectMember(const tk::Json& map, const char* key) {
  const tk::Json* value = member(map, key);
  return value && value->is_object() ? value : nullptr;
}

// Parsed JSON comes first, then the raw text as a JSON string; an answer with neither becomes
// null, which envelopeOf later reads as an empty object.
tk::Json bodyOf(TransportResponse&& response) {
  if (response.json) return std::move(*response.json);
  if (response.text.isEmpty()) return nullptr;
  return response.text.toStdString();
}

// The kinds that mean the network failed, even when no socket error came with them.
bool isNetworkKind(TransportError::Kind kind) {
  using Kind = TransportError::Kind;
  return kind == Kind::connectionError || kind == Kind::connectionTimeout || kind == Kind::receiveTimeout ||
         kind == Kind::sendTimeout;
}

// The status may sit in either exception type. A business failure raised by ensureBusinessSuccess
// carries none, and neither does a transport error without a response.
std::optional<int> statusOf(const std::exception& error) {
  if (const auto* api = dynamic_cast<const ApiRequestException*>(&error)) return api->statusCode();
  if (const auto* transport = dynamic_cast<const TransportError*>(&error); transport && transport->response()) {
    return transport->response()->statusCode;
  }
  return std::nullopt;
}

// The first of the body's error texts that is not empty, when one is.
std::optional<QString> transportBodyMessage(const tk::Json& body) {
  const tk::Json* error = objectMember(body, "error");
  const tk::Json* data = objectMember(body, "data");
  // Tries error.message, then message, then data.message. An empty text is passed over here,
  // whereas _apiExceptionFromResponse takes the first one present even when it is empty.
  for (const tk::Json* candidate : {error ? presentMember(*error, "message") : nullptr, presentMember(body, "message"),
                                    data ? presentMember(*data, "message") : nullptr}) {
    if (!candidate) continue;
    const QString text = tk::json::textForm(*candidate);
    if (!text.isEmpty()) return text;
  }
  return std::nullopt;
}

}  // namespace

ServerTransport& HttpClient::serverTransport() {
  auto& slot = transportSlot();
  if (!slot) slot = std::make_unique<ServerTransport>(ServerTransportConfig::fromEnvironment(), registeredAccessToken);
  return *slot;
}

// Destroys the previous transport, so a reference obtained from serverTransport() must not be used
// after this call.
void HttpClient::useServerTransport(ServerTransportConfig config) {
  transportSlot() = std::make_unique<ServerTransport>(std::move(config), registeredAccessToken);
}

QCoro::Task<tk::Json> HttpClient::getAsync(QString path, std::optional<tk::CancelToken> cancelToken,
                                           std::optional<QString> bearerToken) {
  TransportRequest request{.method = "GET", .path = path, .cancelToken = cancelToken, .bearerToken = bearerToken};
  // A request with a token of its own has no session to refresh.
  co_return co_await _sendWithAuthRetryAsync(std::move(request), bearerToken.has_value());
}

QCoro::Task<tk::Json> HttpClient::postAsync(QString path, std::optional<tk::Json> data,
                                            std::optional<QString> idempotencyKey, bool skipAuthRefresh) {
  TransportRequest request{.method = "POST", .path = path, .body = std::move(data)};
  // The key is part of the request, so a resend after a refresh carries the same one.
  if (idempotencyKey) request.headers.append({"X-Idempotency-Key", idempotencyKey->toUtf8()});
  co_return co_await _sendWithAuthRetryAsync(std::move(request), skipAuthRefresh);
}

QCoro::Task<tk::Json> HttpClient::postEncodedAsync(QString path, QByteArray jsonBody) {
  co_return co_await _sendWithAuthRetryAsync({.method = "POST", .path = path, .encodedBody = std::move(jsonBody)},
                                             false);
}

QCoro::Task<tk::Json> HttpClient::patchAsync(QString path, tk::Json data) {
  co_return co_await _sendWithAuthRetryAsync({.method = "PATCH", .path = path, .body = std::move(data)}, false);
}

QCoro::Task<tk::Json> HttpClient::deleteAsync(QString path) {
  co_return co_await _sendWithAuthRetryAsync({.method = "DELETE", .path = path}, false);
}

// Sends the request and, unless skipAuthRefresh is set, follows a reported sign-in failure with a
// refresh and a resend. The request is never moved into send(), because the resend needs it whole.
QCoro::Task<tk::Json> HttpClient::_sendWithAuthRetryAsync(TransportRequest request, bool skipAuthRefresh) {
  std::optional<TransportError> failure;
  try {
    tk::Json body = _unwrapResponse(co_await serverTransport().send(request));
    // An expired sign-in can also arrive with status 200 or 201, told only by the body.
    if (skipAuthRefresh || !_isAuthFailurePayload(body)) co_return body;
    // When the refresh fails, the first body goes back unchanged, and the envelope check can still
    // report its message.
    if (!co_await _refreshAuthSessionAsync()) co_return body;
    // This second body is not tested for a sign-in failure again, so a server that keeps reporting
    // one cannot cause a loop here.
    co_return _unwrapResponse(co_await serverTransport().send(request));
  } catch (const TransportError& error) {
    // C++ forbids co_await inside a catch handler, so the error is copied out and the refresh
    // happens below it.
    failure = error;
  }
  _logTransportException(*failure);
  const auto& response = failure->response();
  // The order of the tests matters: the refresh runs only once a 401 is certain.
  if (!skipAuthRefresh && response && response->statusCode == 401 && co_await _refreshAuthSessionAsync()) {
    co_return _unwrapResponse(co_await serverTransport().send(request));
  }
  // Without an answer the error keeps its own type, by which isNetworkException recognises it.
  if (!response) throw *failure;
  throw _apiExceptionFromResponse(*response);
}

// Only 200 and 201 yield a body; any other status raises an ApiRequestException, even when the
// transport did not fail.
tk::Json HttpClient::_unwrapResponse(TransportResponse response) {
  if (response.statusCode != 200 && response.statusCode != 201) throw _apiExceptionFromResponse(response);
  return bodyOf(std::move(response));
}

// False when no provider is registered, which makes the caller go on with the failure it already
// has.
QCoro::Task<bool> HttpClient::_refreshAuthSessionAsync() {
  const auto auth = AccountSessionProvider::current();
  if (!auth) co_return false;
  co_return co_await auth->refreshSessionAsync();
}

// Recognises a sign-in failure by business code, given as a number or as numeric text, or else by
// the message. A body that is no object never counts as one.
bool HttpClient::_isAuthFailurePayload(const tk::Json& body) {
  if (!body.is_object()) return false;
  const auto code = _parseBusinessCode(member(body, "code"));
  if (code == 1001 || code == 1002) return true;
  const tk::Json* message = presentMember(body, "message");
  const QString text = message ? tk::json::textForm(*message) : QString();
  return text == QStringLiteral("未登录") || text.contains(QStringLiteral("登录态已失效"));
}

// "code" decides alone when the key exists, and "isSuccess" is read only without it. So
// {"code":0,"isSuccess":false} succeeds, while {"code":"0"} fails because the code must be a
// number. An object with neither key counts as success.
bool HttpClient::isBusinessSuccess(const tk::Json& map) {
  if (const tk::Json* code = member(map, "code")) return code->is_number() && code->get<double>() == 0.0;
  if (const tk::Json* flag = member(map, "isSuccess")) return flag->is_boolean() && flag->get<bool>();
  return true;
}

void HttpClient::ensureBusinessSuccess(const tk::Json& body) {
  const tk::Json& map = envelopeOf(body);
  if (isBusinessSuccess(map)) return;
  const tk::Json* message = presentMember(map, "message");
  throw ApiRequestException(message ? tk::json::textForm(*message) : QStringLiteral("请求失败"),
                            _parseBusinessCode(member(map, "code")));
}

// Gives the "data" object when there is one and an empty object when it is null. If "data" is
// missing, or is an array or a plain value, the whole body comes back and the caller has to look
// inside it. The check comes first, so a business failure raises before anything is moved out.
tk::Json HttpClient::unwrapData(tk::Json body) {
  ensureBusinessSuccess(envelopeOf(body));
  if (body.is_null()) return tk::Json::object();
  // Moved out, not copied: the data of a snapshot is large.
  const auto data = body.find("data");
  if (data != body.end() && data->is_object()) return std::move(*data);
  if (data != body.end() && data->is_null()) return tk::Json::object();
  return body;
}

// Falls back to this device's clock when "serverTime" is missing; the same clock is the fallback
// for a value that cannot be read.
QDateTime HttpClient::parseServerTime(const tk::Json& body) {
  const tk::Json& map = envelopeOf(body);
  const tk::Json* value = member(map, "serverTime");
  return value ? parseDateTime(*value, QDateTime::currentDateTime()) : QDateTime::currentDateTime();
}

QDateTime HttpClient::parseDateTime(const tk::Json& value, const QDateTime& fallback) {
  return model_json::dateTimeOr(value, fallback);
}

// Accepts whole numbers and numeric text, so 1904 and " 1904 " give the same code. A fraction such
// as 2.5, or other text, gives none.
std::optional<int> HttpClient::_parseBusinessCode(const tk::Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return static_cast<int>(value->get<qint64>());
  if (!value->is_string()) return std::nullopt;
  bool ok = false;
  const int code = QString::fromStdString(value->get<std::string>()).trimmed().toInt(&ok);
  return ok ? std::optional<int>(code) : std::nullopt;
}

// Reads both forms of the header, a number of seconds or an HTTP date, and never answers less than
// one second. "0" gives 1 and "7200" gives 3600; a date 90 seconds after nowUtc gives 90, and a
// past one gives 1.
std::optional<std::chrono::seconds> HttpClient::_parseRetryAfter(const std::optional<QString>& text,
                                                                 const QDateTime& nowUtc) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  static const QRegularExpression integer(QStringLiteral(R"(^[+-]?\d+$)"));
  if (integer.match(trimmed).hasMatch()) {
    bool ok = false;
    const qint64 seconds = trimmed.toLongLong(&ok);
    // Too many digits for a number is still far beyond the upper bound.
    const qint64 value = ok ? seconds : (trimmed.startsWith(u'-') ? 1 : 3600);
    return std::chrono::seconds(std::clamp<qint64>(value, 1, 3600));
  }
  const auto date = parseHttpDate(trimmed);
  if (!date) return std::nullopt;
  const qint64 seconds = nowUtc.secsTo(*date);
  return std::chrono::seconds(seconds > 0 ? seconds : 1);
}

QString HttpClient::_sanitizeUserMessage(const QString& text, const QString& fallback) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return fallback;
  const QString lower = trimmed.toLower();
  const auto containsAny = [&lower](std::initializer_list<const char*> parts) {
    return std::any_of(parts.begin(), parts.end(), [&lower](const char* part) { return lower.contains(part); });
  };
  // Has to come before the list that ends in the fallback: "SocketException: Connection refused"
  // also contains "exception:" and would otherwise lose its network text.
  if (containsAny({"socketexception", "connection error", "connection refused", "failed host lookup"})) {
    return QStringLiteral("网络连接异常，请检查网络后重试");
  }
  // Also tested ahead of that list, so "TransportError: timeout" is still told as a timeout.
  if (lower.contains(QLatin1String("timeout"))) return QStringLiteral("请求超时，请稍后重试");
  if (containsAny({"an internal error occurred during your request", "remote service error", "transporterror",
                   "exception:", "stack trace", "status code 500", "status code 502", "status code 503",
                   "status code 504"})) {
    return fallback;
  }
  // Matched only at the start, since these words may well occur inside an ordinary message.
  if (lower.startsWith(QLatin1String("type ")) || lower.startsWith(QLatin1String("instance of ")) ||
      lower.startsWith(QLatin1String("xmlhttprequest error"))) {
    return fallback;
  }
  return trimmed;
}

// Replaces the server's message when either the code or the text matches, so the text alone is
// enough when no code came.
std::optional<QString> HttpClient::_mapBusinessErrorMessage(const ApiRequestException& error) {
  if (error.businessCode() == 1904 || error.message().contains(QStringLiteral("当前版本过低"))) {
    return QStringLiteral("该学习集已由新版本编辑，请将所有参与同步的设备升级到最新版后继续同步");
  }
  return std::nullopt;
}

QString HttpClient::errorMessage(const std::exception& error, const QString& fallback) {
  // A denied permission carries a socket error and so passes isNetworkException as well; it must
  // be tested first to get its own text.
  if (isNetworkPermissionDeniedException(error)) {
    return QStringLiteral("应用没有网络访问权限，请在系统设置中允许网络访问后重试");
  }
  if (isNetworkException(error)) return QStringLiteral("与服务器的网络连接已断开");
  if (const auto* api = dynamic_cast<const ApiRequestException*>(&error)) {
    if (const auto mapped = _mapBusinessErrorMessage(*api)) return *mapped;
    // Uses message() and not what(), which would show the status and code prefix to the user.
    return _sanitizeUserMessage(api->message(), fallback);
  }
  if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
    const tk::Json* body = transport->response() ? transport->response()->jsonObject() : nullptr;
    // The server's own words, if the answer holds any, are preferred to the transport's message.
    if (const auto text = body ? transportBodyMessage(*body) : std::nullopt) return _sanitizeUserMessage(*text, fallback);
    return transport->message().isEmpty() ? fallback : _sanitizeUserMessage(transport->message(), fallback);
  }
  return _sanitizeUserMessage(QString::fromUtf8(error.what()), fallback);
}

// A socket error is enough, whatever the kind says.
bool HttpClient::isNetworkException(const std::exception& error) {
  const auto* transport = dynamic_cast<const TransportError*>(&error);
  return transport && (isNetworkKind(transport->kind()) || transport->socketError().has_value());
}

bool HttpClient::isNetworkPermissionDeniedException(const std::exception& error) {
  const auto* transport = dynamic_cast<const TransportError*>(&error);
  return transport && transport->socketError() && transport->socketError()->osErrorCode == 1;
}

// Says whether the same request may succeed later: after a network failure, or on status 429, 502,
// 503 or 504. Status 500 is not among them, and an error without a status compares unequal to them
// all.
bool HttpClient::isRetryableSyncException(const std::exception& error) {
  if (isNetworkException(error)) return true;
  const auto status = statusOf(error);
  return status == 429 || status == 502 || status == 503 || status == 504;
}

// Takes the text from error.message, then message, then a default chosen by status. For example,
// 503 without a message gives the busy text, and 404 the general one.
ApiRequestException HttpClient::_apiExceptionFromResponse(const TransportResponse& response) {
  const tk::Json& body = response.jsonObject() ? *response.jsonObject() : emptyObject();
  const tk::Json* error = objectMember(body, "error");
  const tk::Json* errorMessage = error ? presentMember(*error, "message") : nullptr;
  const tk::Json* message = presentMember(body, "message");
  QString text;
  if (errorMessage) {
    text = tk::json::textForm(*errorMessage);
  } else if (message) {
    text = tk::json::textForm(*message);
  } else {
    const int status = response.statusCode;
    text = status == 429 || status == 502 || status == 503 || status == 504
               ? QStringLiteral("服务器繁忙，请稍后重试")
               : QStringLiteral("服务请求失败，请稍后重试");
  }
  return ApiRequestException(text, _parseBusinessCode(member(body, "code")), response.statusCode,
                             _parseRetryAfter(response.header("retry-after")));
}

// Runs before the retry, so a 401 that a refresh then cures is logged too.
void HttpClient::_logTransportException(const TransportError& error) {
  const auto& response = error.response();
  // All values go into one arg() call: a percent sequence in the address, such as "%20", is then
  // not taken for a place to fill.
  qCWarning(lcHttpClient).noquote() << QStringLiteral(
                                           "HTTP 请求异常: method=%1, uri=%2, type=%3, statusCode=%4, errorType=%5, "
                                           "message=%6")
                                           .arg(error.method(), error.url(), TransportError::kindName(error.kind()),
                                                response ? QString::number(response->statusCode)
                                                         : QStringLiteral("null"),
                                                error.underlyingTypeName(), error.message());
}
