#include "api/http/transport_error.h"

namespace {

std::string describe(TransportError::Kind kind, const QString& method, const QString& url, const QString& message) {
  return QStringLiteral("TransportError(%1, %2 %3): %4")
      .arg(TransportError::kindName(kind), method, url, message)
      .toStdString();
}

}  // namespace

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
  return QStringLiteral("unknown");
}

QString TransportError::underlyingTypeName() const {
  return _socketError ? QStringLiteral("SocketException") : QStringLiteral("TransportError");
}
