/*
 * Turns the outcome of a finished reply into a typed error. A reply with an HTTP status is judged
 * by that status, and one without by Qt's network error, which is sorted into a kind and, for
 * connection failures, a socket error. The server transport calls in for unanswered replies only,
 * while uploads on their own connection use the combined check.
 */
#include "api/http/transport_error.h"

#include <QNetworkReply>

#include <cerrno>

namespace {

// Also serves as the test for what counts as a connection failure: a result means yes, none means
// no. Code 0 stands where no single errno fits, such as a failed host lookup.
std::optional<TransportError::SocketError> socketErrorOf(QNetworkReply::NetworkError error, const QString& text) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError: return TransportError::SocketError{ECONNREFUSED, text};
    case QNetworkReply::RemoteHostClosedError: return TransportError::SocketError{ECONNRESET, text};
    case QNetworkReply::HostNotFoundError: return TransportError::SocketError{0, text};
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError: return TransportError::SocketError{0, text};
    default: return std::nullopt;
  }
}

// The certificate check comes first, because a refused certificate may come with another network
// error. The socket test passes an empty text, as only the presence of a result matters.
TransportError::Kind kindOf(QNetworkReply::NetworkError error, bool sslFailed) {
  if (sslFailed || error == QNetworkReply::SslHandshakeFailedError) return TransportError::Kind::badCertificate;
  if (socketErrorOf(error, {})) return TransportError::Kind::connectionError;
  // This is Qt's own time-out. Waits that ReplyTimeouts ends are raised by ServerTransport::send()
  // before this mapping is reached.
  if (error == QNetworkReply::TimeoutError) return TransportError::Kind::receiveTimeout;
  if (error == QNetworkReply::OperationCanceledError) return TransportError::Kind::cancel;
  return TransportError::Kind::unknown;
}

// One arg() call with all four values fills the places in a single pass. Chained calls would
// search the inserted text again, and a percent-encoded address such as "/a%20b" could then be
// taken for a place marker.
std::string describe(TransportError::Kind kind, const QString& method, const QString& url, const QString& message) {
  return QStringLiteral("TransportError(%1, %2 %3): %4")
      .arg(TransportError::kindName(kind), method, url, message)
      .toStdString();
}

}  // namespace

// The base class is initialised first, so describe() reads the strings before the members move
// them away.
TransportError::TransportError(Kind kind, QString method, QString url, QString message,
                               std::optional<TransportResponse> response, std::optional<SocketError> socketError)
    : std::runtime_error(describe(kind, method, url, message)),
      _kind(kind),
      _method(std::move(method)),
      _url(std::move(url)),
      _message(std::move(message)),
      _response(std::move(response)),
      _socketError(std::move(socketError)) {}

QString TransportError::kindName(Kind kind) {
  switch (kind) {
    case Kind::connectionError: return QStringLiteral("connectionError");
    case Kind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case Kind::sendTimeout: return QStringLiteral("sendTimeout");
    case Kind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case Kind::badCertificate: return QStringLiteral("badCertificate");
    case Kind::badResponse: return QStringLiteral("badResponse");
    case Kind::cancel: return QStringLiteral("cancel");
    case Kind::unknown: return QStringLiteral("unknown");
  }
  // Reached only by a value outside the enumeration. The switch has no default, so compilers can
  // warn when a new kind is missing.
  return QStringLiteral("unknown");
}

// Follows the presence of a socket error, so a connection failure made by ofUnansweredReply()
// gives the first name and a bad response the second.
QString TransportError::underlyingTypeName() const {
  return _socketError ? QStringLiteral("SocketException") : QStringLiteral("TransportError");
}

TransportError TransportError::ofUnansweredReply(QNetworkReply& reply, const QString& method, bool sslFailed) {
  const auto error = reply.error();
  return TransportError(kindOf(error, sslFailed), method, reply.url().toString(QUrl::FullyEncoded), reply.errorString(),
                        std::nullopt, socketErrorOf(error, reply.errorString()));
}

void TransportError::throwIfFailed(QNetworkReply& reply, const QString& method) {
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // The status is tested before Qt's error because Qt also sets an error for answers like 404;
  // with a status, such an answer keeps its body and becomes a bad response. No SSL flag is
  // gathered here, so a certificate failure is recognised by the handshake error alone.
  if (!status.isValid()) throw ofUnansweredReply(reply, method, false);
  const int code = status.toInt();
  if (code >= 200 && code <= 299) return;
  // Reads the body out of the reply and decodes it at once, on the calling thread.
  throw TransportError(Kind::badResponse, method, reply.url().toString(QUrl::FullyEncoded),
                       QStringLiteral("the server answered HTTP %1").arg(code), TransportResponse::of(reply, code));
}
