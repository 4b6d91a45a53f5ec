/*
 * Builds the error raised for an unserved method, with a default text or the caller's own.
 */
#include "toolkit/channel/not_implemented_error.h"

namespace tk {

// Passes copies, not moves, because the message argument reads the same strings and argument
// evaluation order is unspecified.
NotImplementedError::NotImplementedError(QString channel, QString method)
    : NotImplementedError(channel, method,
                          QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel)) {}

NotImplementedError::NotImplementedError(QString channel, QString method, const QString& message)
    : std::runtime_error(message.toStdString()), _channel(std::move(channel)), _method(std::move(method)) {}

}  // namespace tk
