/*
 * Turns method calls into encoded messages and back, on both the calling and the serving side. A
 * call is encoded, sent through the messenger and its reply envelope decoded; on the serving side
 * the message is decoded, handed to the handler, and its result or exception encoded as the reply.
 * An absent reply is the one signal for "not implemented", and both sides depend on it.
 */
#include "toolkit/channel/method_channel.h"

#include "toolkit/channel/not_implemented_error.h"
#include "toolkit/channel/platform_exception.h"

#include <memory>

namespace tk {

namespace {

using SharedMethodCallHandler = std::shared_ptr<const MethodChannel::MethodCallHandler>;

const QString unexpectedErrorCode = QStringLiteral("error");

// Takes everything by value because the coroutine frame must own what it uses after the
// suspension.
QCoro::Task<ChannelValue> awaitResult(QCoro::Task<BinaryMessenger::Reply> sending, StandardMethodCodec codec,
                                      QString channel, QString method) {
  const BinaryMessenger::Reply reply = co_await std::move(sending);
  if (!reply) throw NotImplementedError(std::move(channel), std::move(method));
  co_return codec.decodeEnvelope(*reply);
}

// Everything a handler raises becomes an envelope: nothing of it escapes to
// the messenger.
QCoro::Task<BinaryMessenger::Reply> answerCall(SharedMethodCallHandler handler, StandardMethodCodec codec, QByteArray message) {
  // The order of the catch clauses matters: NotImplementedError and PlatformException both derive
  // from std::exception, so the general clause placed first would swallow them. Decoding sits
  // inside the try, so a malformed message is answered with an error envelope too.
  try {
    MethodCall call = codec.decodeMethodCall(message);
    const ChannelValue result = co_await (*handler)(std::move(call.method), std::move(call.arguments));
    co_return codec.encodeSuccessEnvelope(result);
  } catch (const NotImplementedError&) {
    co_return std::nullopt;
  } catch (const PlatformException& error) {
    co_return codec.encodeErrorEnvelope(error.code(), error.message(), error.details());
  } catch (const std::exception& error) {
    co_return codec.encodeErrorEnvelope(unexpectedErrorCode, QString::fromUtf8(error.what()), {});
  } catch (...) {
    co_return codec.encodeErrorEnvelope(unexpectedErrorCode, std::nullopt, {});
  }
}

}  // namespace

MethodChannel::MethodChannel(QString name, BinaryMessenger& messenger, StandardMethodCodec codec)
    : _name(std::move(name)), _messenger(messenger), _codec(codec) {}

QCoro::Task<ChannelValue> MethodChannel::invokeMethod(const QString& method, const ChannelValue& arguments) const {
  // The call is sent before anything is awaited and the rest works on copies,
  // so the channel object may go while the reply is outstanding.
  return awaitResult(_messenger.send(_name, _codec.encodeMethodCall({method, arguments})), _codec, _name, method);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    _messenger.setMessageHandler(_name, nullptr);
    return;
  }
  // Copies of the messenger's callback share this one handler, and each running call holds its own
  // reference. Nothing captures the channel object itself.
  auto shared = std::make_shared<const MethodCallHandler>(std::move(handler));
  _messenger.setMessageHandler(_name, [shared, codec = _codec](QByteArray message) {
    return answerCall(shared, codec, std::move(message));
  });
}

}  // namespace tk
