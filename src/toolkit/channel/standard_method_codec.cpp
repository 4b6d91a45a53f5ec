/*
 * Frames method calls and replies as a run of values in one buffer, leaving each value to
 * StandardMessageCodec. Padding counts from the start of the whole message, envelope byte
 * included, so the parts cannot be encoded separately and joined. Decoding reads them in the order
 * written, then has requireEnd() refuse leftover bytes.
 */
#include "toolkit/channel/standard_method_codec.h"

#include "toolkit/channel/channel_codec_error.h"
#include "toolkit/channel/platform_exception.h"

#include <string>

namespace tk {

namespace {

constexpr quint8 successEnvelope = 0;
constexpr quint8 errorEnvelope = 1;

}  // namespace

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) const {
  WriteBuffer buffer;
  _messageCodec.writeValue(buffer, call.method);
  _messageCodec.writeValue(buffer, call.arguments);
  return buffer.take();
}

MethodCall StandardMethodCodec::decodeMethodCall(QByteArrayView bytes) const {
  ReadBuffer buffer(bytes);
  const ChannelValue method = _messageCodec.readValue(buffer);
  if (!method.is<QString>()) throw ChannelCodecError("method call without a method name");
  ChannelValue arguments = _messageCodec.readValue(buffer);
  buffer.requireEnd();
  return {method.get<QString>(), std::move(arguments)};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const ChannelValue& result) const {
  WriteBuffer buffer;
  buffer.putUint8(successEnvelope);
  _messageCodec.writeValue(buffer, result);
  return buffer.take();
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString& code, const std::optional<QString>& message,
                                                    const ChannelValue& details) const {
  WriteBuffer buffer;
  buffer.putUint8(errorEnvelope);
  _messageCodec.writeValue(buffer, code);
  // An absent message is still written, as a null value, so that details stays the third value.
  _messageCodec.writeValue(buffer, message ? ChannelValue(*message) : ChannelValue());
  _messageCodec.writeValue(buffer, details);
  return buffer.take();
}

ChannelValue StandardMethodCodec::decodeEnvelope(QByteArrayView bytes) const {
  ReadBuffer buffer(bytes);
  const quint8 kind = buffer.getUint8();
  if (kind == successEnvelope) {
    ChannelValue result = _messageCodec.readValue(buffer);
    buffer.requireEnd();
    return result;
  }
  if (kind != errorEnvelope) throw ChannelCodecError("unknown reply envelope " + std::to_string(kind));
  const ChannelValue code = _messageCodec.readValue(buffer);
  const ChannelValue message = _messageCodec.readValue(buffer);
  ChannelValue details = _messageCodec.readValue(buffer);
  buffer.requireEnd();
  // Checked after the whole envelope is read, so a malformed one raises ChannelCodecError and
  // never a PlatformException.
  if (!code.is<QString>() || !(message.isNull() || message.is<QString>())) {
    throw ChannelCodecError("error envelope without a string code and a string or null message");
  }
  // A null message gives no text here and becomes nullopt, while an empty string remains a message
  // that is present.
  const auto* text = message.getIf<QString>();
  throw PlatformException(code.get<QString>(), text ? std::optional<QString>(*text) : std::nullopt,
                          std::move(details));
}

}  // namespace tk
