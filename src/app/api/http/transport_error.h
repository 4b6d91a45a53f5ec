#pragma once

#include "api/http/transport_response.h"

#include <QString>

class QNetworkReply;

#include <optional>
#include <stdexcept>

// A request of the server transport that failed below the envelope: no
// connection, a time-out, a refused certificate, a cancellation, or an
// answer outside 2xx (then the response is attached).
class TransportError : public std::runtime_error {
 public:
  enum class Kind { connectionError, connectionTimeout, sendTimeout, receiveTimeout, badCertificate, badResponse,
                    cancel, unknown };

  // The operating system's socket error below a connection failure.
  struct SocketError {
    int osErrorCode = 0;
    QString message;
  };

  TransportError(Kind kind, QString method, QString url, QString message,
                 std::optional<TransportResponse> response = std::nullopt,
                 std::optional<SocketError> socketError = std::nullopt);

  Kind kind() const { return _kind; }
  const QString& method() const { return _method; }
  const QString& url() const { return _url; }
  const QString& message() const { return _message; }
  const std::optional<TransportResponse>& response() const { return _response; }
  const std::optional<SocketError>& socketError() const { return _socketError; }

  // The failure of a finished reply that got no answer, by its error.
  static TransportError ofUnansweredReply(QNetworkReply& reply, const QString& method, bool sslFailed);
  // Raises the failure of a finished reply made on a connection of its own:
  // no answer, or one outside 2xx. Redirects are not followed.
  static void throwIfFailed(QNetworkReply& reply, const QString& method);

  static QString kindName(Kind kind);
  // The underlying error's type name: the socket error, or this type.
  QString underlyingTypeName() const;

 private:
  Kind _kind;
  QString _method;
  QString _url;
  QString _message;
  std::optional<TransportResponse> _response;
  std::optional<SocketError> _socketError;
};
