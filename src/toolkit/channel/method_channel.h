#pragma once

#include "toolkit/channel/binary_messenger.h"
#include "toolkit/channel/channel_value.h"
#include "toolkit/channel/standard_method_codec.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tk {

// A named channel of method calls over a messenger. The channel object is a
// light handle: the handler it installs stays with the messenger until it is
// replaced or removed, and arguments and results are encoded and decoded on
// every call, so neither side keeps the other's values.
class MethodChannel {
 public:
  // Returns the result; raises PlatformException to answer with an error,
  // NotImplementedError to decline the method. Any other exception answers
  // with the error code "error" and its text.
  using MethodCallHandler = std::function<QCoro::Task<ChannelValue>(QString method, ChannelValue arguments)>;

  MethodChannel(QString name, BinaryMessenger& messenger, StandardMethodCodec codec = {});

  const QString& name() const { return _name; }

  // Raises PlatformException when the other side answers with an error and
  // NotImplementedError when nobody serves the method.
  QCoro::Task<ChannelValue> invokeMethod(const QString& method, const ChannelValue& arguments = {}) const;

  // An empty handler stops serving the channel.
  void setMethodCallHandler(MethodCallHandler handler);

 private:
  QString _name;
  BinaryMessenger& _messenger;
  StandardMethodCodec _codec;
};

}  // namespace tk
