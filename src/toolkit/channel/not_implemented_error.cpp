#include "toolkit/channel/not_implemented_error.h"

namespace tk {

NotImplementedError::NotImplementedError(QString channel, QString method)
    : std::runtime_error(
          QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel).toStdString()),
      _channel(std::move(channel)),
      _method(std::move(method)) {}

}  // namespace tk
