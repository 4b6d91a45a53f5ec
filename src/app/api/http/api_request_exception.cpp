/*
 * Builds the what() text of a server failure, while the bare message, codes and delay stay
 * readable on their own.
 */
#include "api/http/api_request_exception.h"

namespace {

QString optionalText(std::optional<int> value) { return value ? QString::number(*value) : QStringLiteral("—"); }

std::string describe(const QString& message, std::optional<int> businessCode, std::optional<int> statusCode) {
  // One arg() call fills all places in a single pass, so a "%1" inside message stays as it is.
  // With status 404 and no code the text begins "ApiRequestException(status=404, code=—)".
  return QStringLiteral("ApiRequestException(status=%1, code=%2): %3")
      .arg(optionalText(statusCode), optionalText(businessCode), message)
      .toStdString();
}

}  // namespace

// describe() still sees the full message, because the base class is initialised before message is
// moved into its member.
ApiRequestException::ApiRequestException(QString message, std::optional<int> businessCode,
                                         std::optional<int> statusCode,
                                         std::optional<std::chrono::seconds> retryAfter)
    : std::runtime_error(describe(message, businessCode, statusCode)),
      _message(std::move(message)),
      _businessCode(businessCode),
      _statusCode(statusCode),
      _retryAfter(retryAfter) {}
