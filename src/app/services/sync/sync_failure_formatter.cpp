/*
 * Builds the three parts of a failure record from one exception, each by its own chain of type
 * tests. fromError picks the readable reason and falls back to the caller's text, _buildErrorCode
 * picks the short code, and _buildErrorDetail collects the diagnostics that _normalizeDetail trims
 * and shortens. The order of the tests decides the result wherever an error fits more than one of
 * them.
 */
#include "services/sync/sync_failure_formatter.h"

#include "api/http/http_client.h"
#include "utils/file_system_error.h"
#include "base/format_error.h"
#include "base/state_error.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr qsizetype kMaxDetail = 500;

QString transportCode(const TransportError& error) {
  // A response outranks the kind: an error of kind badResponse that carries status 503 becomes
  // SYNC-HTTP-503, and SYNC-BAD-RESPONSE is left for one without a response.
  if (error.response()) return QStringLiteral("SYNC-HTTP-%1").arg(error.response()->statusCode);
  switch (error.kind()) {
    case TransportError::Kind::badCertificate: return QStringLiteral("SYNC-BAD-CERTIFICATE");
    case TransportError::Kind::badResponse: return QStringLiteral("SYNC-BAD-RESPONSE");
    case TransportError::Kind::cancel: return QStringLiteral("SYNC-CANCELLED");
    default: return QStringLiteral("SYNC-TRANSPORT");
  }
}

}  // namespace

const QString SyncFailureFormatter::networkMessage = QStringLiteral("连接服务器失败");

SyncFailureInfo SyncFailureFormatter::fromError(const std::exception& error, const QString& fallbackMessage) {
  const auto* api = dynamic_cast<const ApiRequestException*>(&error);
  QString message;
  // An error without a business code compares unequal to 1904 and goes on to the general tests.
  if (api && api->businessCode() == 1904) {
    message = QStringLiteral("该学习集已由新版本编辑，请将所有参与同步的设备升级到最新版后继续同步");
  } else if (HttpClient::isNetworkException(error)) {
    message = networkMessage;
  } else if (_hasUserText(error)) {
    message = HttpClient::errorMessage(error, fallbackMessage);
  }
  // Catches both an error whose text is not for the user, where message was never set, and an
  // errorMessage call that returned nothing.
  if (message.isEmpty()) message = fallbackMessage;
  return {message, _buildErrorCode(error), _buildErrorDetail(error)};
}

// tk::JsonError is not among these types, though _buildErrorCode does map it to SYNC-FORMAT.
bool SyncFailureFormatter::_hasUserText(const std::exception& error) {
  return dynamic_cast<const ApiRequestException*>(&error) || dynamic_cast<const TransportError*>(&error) ||
         dynamic_cast<const FileSystemError*>(&error) || dynamic_cast<const FormatError*>(&error) ||
         dynamic_cast<const StateError*>(&error);
}

QString SyncFailureFormatter::_buildErrorCode(const std::exception& error) {
  // Comes before the type tests, so an API or transport error that counts as a network failure
  // gets this code and not its more specific one.
  if (HttpClient::isNetworkException(error)) return QStringLiteral("SYNC-NETWORK");
  if (const auto* api = dynamic_cast<const ApiRequestException*>(&error)) {
    if (api->businessCode() == 1904) return QStringLiteral("SYNC-PROTOCOL-UPGRADE-REQUIRED");
    // The business code wins over the HTTP status: with 1001 and 400 both present the code is
    // SYNC-BIZ-1001, and the 400 still shows in the detail.
    if (api->businessCode()) return QStringLiteral("SYNC-BIZ-%1").arg(*api->businessCode());
    if (api->statusCode()) return QStringLiteral("SYNC-HTTP-%1").arg(*api->statusCode());
    return QStringLiteral("SYNC-API");
  }
  if (const auto* transport = dynamic_cast<const TransportError*>(&error)) return transportCode(*transport);
  if (dynamic_cast<const FileSystemError*>(&error)) return QStringLiteral("SYNC-FILE-SYSTEM");
  if (dynamic_cast<const FormatError*>(&error) || dynamic_cast<const tk::JsonError*>(&error)) {
    return QStringLiteral("SYNC-FORMAT");
  }
  if (dynamic_cast<const StateError*>(&error)) return QStringLiteral("SYNC-STATE");
  return QStringLiteral("SYNC-UNKNOWN");
}

std::optional<QString> SyncFailureFormatter::_buildErrorDetail(const std::exception& error) {
  QStringList items;
  if (const auto* api = dynamic_cast<const ApiRequestException*>(&error)) {
    items << QStringLiteral("message=") + api->message();
    if (api->businessCode()) items << QStringLiteral("businessCode=%1").arg(*api->businessCode());
    if (api->statusCode()) items << QStringLiteral("httpStatus=%1").arg(*api->statusCode());
  } else if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
    items << QStringLiteral("transportKind=") + TransportError::kindName(transport->kind());
    if (transport->response()) items << QStringLiteral("httpStatus=%1").arg(transport->response()->statusCode);
    if (!transport->message().trimmed().isEmpty()) items << QStringLiteral("message=") + transport->message().trimmed();
    if (transport->socketError()) {
      // The message is filled in last, so a %1 inside it stays as it is and is not taken for a
      // placeholder.
      items << QStringLiteral("inner=SocketException(osError=%1): %2")
                   .arg(transport->socketError()->osErrorCode)
                   .arg(transport->socketError()->message);
    }
  } else {
    items << QString::fromUtf8(error.what());
  }
  return _normalizeDetail(items.join(QStringLiteral(", ")));
}

std::optional<QString> SyncFailureFormatter::_normalizeDetail(const QString& detail) {
  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  // Works on a copy because replace changes its string in place. Line breaks and tabs become
  // single spaces, which leaves the detail on one line.
  const QString normalized = QString(detail).replace(whitespace, QStringLiteral(" ")).trimmed();
  if (normalized.isEmpty()) return std::nullopt;
  // The dots come on top of the limit: 501 characters are cut to 500 and stored as 503, while
  // exactly 500 stay whole.
  if (normalized.size() > kMaxDetail) return normalized.left(kMaxDetail) + QStringLiteral("...");
  return normalized;
}
