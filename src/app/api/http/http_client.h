#pragma once

#include "api/http/api_request_exception.h"
#include "api/http/server_transport.h"
#include "api/http/transport_error.h"
#include "toolkit/async/cancel_token.h"
#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

// The one client of the application server: JSON requests with the bearer
// token, one session refresh and resend when the server reports an expired
// sign-in, the envelope rules, and the user's texts for failures. Static
// members only; its one state is the shared transport.
class HttpClient {
 public:
  // Created on first use from ServerTransportConfig::fromEnvironment().
  static ServerTransport& serverTransport();
  // Replaces the transport (tests point it at their server).
  static void useServerTransport(ServerTransportConfig config);

  // The decoded body: a JSON value, a text body as a JSON string, or null
  // for an empty one. The envelope is not checked here.
  static QCoro::Task<tk::Json> getAsync(QString path, std::optional<tk::CancelToken> cancelToken = std::nullopt,
                                        std::optional<QString> bearerToken = std::nullopt);
  static QCoro::Task<tk::Json> postAsync(QString path, std::optional<tk::Json> data = std::nullopt,
                                         std::optional<QString> idempotencyKey = std::nullopt,
                                         bool skipAuthRefresh = false);
  // A JSON body the caller has encoded already (a large one, off the loop).
  static QCoro::Task<tk::Json> postEncodedAsync(QString path, QByteArray jsonBody);
  static QCoro::Task<tk::Json> patchAsync(QString path, tk::Json data);
  static QCoro::Task<tk::Json> deleteAsync(QString path);

  // Envelope rules; a body of null counts as a missing one, any other value
  // that is not an object raises tk::JsonError.
  static bool isBusinessSuccess(const tk::Json& map);
  static void ensureBusinessSuccess(const tk::Json& body);
  static tk::Json unwrapData(tk::Json body);
  static QDateTime parseServerTime(const tk::Json& body);
  static QDateTime parseDateTime(const tk::Json& value, const QDateTime& fallback);

  static QString errorMessage(const std::exception& error, const QString& fallback = QStringLiteral("请求失败"));
  static bool isNetworkException(const std::exception& error);
  static bool isNetworkPermissionDeniedException(const std::exception& error);
  static bool isRetryableSyncException(const std::exception& error);

  // The readers below are the rules' parts, open to their tests.
  static std::optional<int> _parseBusinessCode(const tk::Json* value);
  static std::optional<std::chrono::seconds> _parseRetryAfter(const std::optional<QString>& text,
                                                              const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());
  static QString _sanitizeUserMessage(const QString& text, const QString& fallback);
  static std::optional<QString> _mapBusinessErrorMessage(const ApiRequestException& error);
  static ApiRequestException _apiExceptionFromResponse(const TransportResponse& response);
  static bool _isAuthFailurePayload(const tk::Json& body);

 private:
  static QCoro::Task<tk::Json> _sendWithAuthRetryAsync(TransportRequest request, bool skipAuthRefresh);
  static tk::Json _unwrapResponse(TransportResponse response);
  static QCoro::Task<bool> _refreshAuthSessionAsync();
  static void _logTransportException(const TransportError& error);
};
