#pragma once

#include <QString>

#include <stdexcept>

namespace tk {

// Nobody serves the method on the channel. Callers see it when a channel has
// no handler or its handler declines the method; a handler raises it to
// decline, with a message of its own when it says why.
class NotImplementedError : public std::runtime_error {
 public:
  NotImplementedError(QString channel, QString method);
  NotImplementedError(QString channel, QString method, const QString& message);

  const QString& channel() const { return _channel; }
  const QString& method() const { return _method; }

 private:
  QString _channel;
  QString _method;
};

}  // namespace tk
