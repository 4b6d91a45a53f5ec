#pragma once

#include "toolkit/channel/channel_value.h"
#include "toolkit/channel/method_call.h"
#include "toolkit/channel/standard_message_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tk {

// Method calls and their replies in the standard layout. A call is the
// method name as a string value followed by the arguments value. A reply is
// an envelope: 0 and the result, or 1 and the error's code (string), message
// (string or null) and details.
class StandardMethodCodec {
 public:
  QByteArray encodeMethodCall(const MethodCall& call) const;
  MethodCall decodeMethodCall(QByteArrayView bytes) const;

  QByteArray encodeSuccessEnvelope(const ChannelValue& result) const;
  QByteArray encodeErrorEnvelope(const QString& code, const std::optional<QString>& message,
                                 const ChannelValue& details) const;
  // The result of a success envelope; an error envelope raises
  // PlatformException, malformed bytes ChannelCodecError.
  ChannelValue decodeEnvelope(QByteArrayView bytes) const;

 private:
  StandardMessageCodec _messageCodec;
};

}  // namespace tk
