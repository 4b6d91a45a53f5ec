/*
 * Builds the exception for a reported failure and composes its what() text.
 */
#include "toolkit/channel/platform_exception.h"

namespace tk {

namespace {

// Code "busy" with message "try later" gives "PlatformException(busy, try later)"; without a
// message the comma goes too.
std::string describe(const QString& code, const std::optional<QString>& message) {
  QString text = QStringLiteral("PlatformException(") + code;
  if (message) text += QStringLiteral(", ") + *message;
  return (text + QLatin1Char(')')).toStdString();
}

}  // namespace

// The base is initialised first, so describe() reads both strings before they are moved.
PlatformException::PlatformException(QString code, std::optional<QString> message, ChannelValue details)
    : std::runtime_error(describe(code, message)),
      _code(std::move(code)),
      _message(std::move(message)),
      _details(std::move(details)) {}

}  // namespace tk
