#include "toolkit/channel/binary_messenger.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>

namespace tk {

namespace {

using Reply = BinaryMessenger::Reply;
using SharedHandler = std::shared_ptr<const BinaryMessenger::MessageHandler>;

// The UI thread's end of a message sent from another thread. The sender's
// future always finishes: with the reply, with the handler's exception, or
// with no reply when the message is dropped undelivered because the
// messenger went away.
class ReplyHandoff {
 public:
  ReplyHandoff() { _promise.start(); }
  ReplyHandoff(ReplyHandoff&& other) noexcept
      : _promise(std::move(other._promise)), _pending(std::exchange(other._pending, false)) {}
  ReplyHandoff& operator=(ReplyHandoff&&) = delete;
  ~ReplyHandoff() {
    if (_pending) fulfil(std::nullopt);
  }

  QFuture<Reply> future() { return _promise.future(); }

  void fulfil(Reply reply) {
    _promise.addResult(std::move(reply));
    finish();
  }

  void fail(std::exception_ptr error) {
    _promise.setException(std::move(error));
    finish();
  }

 private:
  void finish() {
    _promise.finish();
    _pending = false;
  }

  QPromise<Reply> _promise;
  bool _pending = true;
};

QCoro::Task<Reply> deliver(SharedHandler handler, QByteArray message) {
  // The handler is held to the end, even if it is replaced meanwhile.
  if (!handler) co_return std::nullopt;
  co_return co_await (*handler)(std::move(message));
}

QCoro::Task<> answer(SharedHandler handler, QByteArray message, ReplyHandoff handoff) {
  try {
    handoff.fulfil(co_await deliver(std::move(handler), std::move(message)));
  } catch (...) {
    handoff.fail(std::current_exception());
  }
}

}  // namespace

BinaryMessenger::BinaryMessenger() = default;

void BinaryMessenger::setMessageHandler(const QString& channel, MessageHandler handler) {
  Q_ASSERT(QThread::currentThread() == _uiThreadContext.thread());
  if (handler) {
    _handlers.insert(channel, std::make_shared<const MessageHandler>(std::move(handler)));
  } else {
    _handlers.remove(channel);
  }
}

QCoro::Task<Reply> BinaryMessenger::send(const QString& channel, QByteArray message) {
  if (QThread::currentThread() != _uiThreadContext.thread()) return sendFromOtherThread(channel, std::move(message));
  return deliver(handlerFor(channel), std::move(message));
}

BinaryMessenger::SharedHandler BinaryMessenger::handlerFor(const QString& channel) const {
  return _handlers.value(channel);
}

QCoro::Task<Reply> BinaryMessenger::sendFromOtherThread(QString channel, QByteArray message) {
  ReplyHandoff handoff;
  const QFuture<Reply> reply = handoff.future();
  QMetaObject::invokeMethod(
      &_uiThreadContext,
      [this, channel = std::move(channel), message = std::move(message), handoff = std::move(handoff)]() mutable {
        answer(handlerFor(channel), std::move(message), std::move(handoff));
      },
      Qt::QueuedConnection);
  // Only the reply is touched from here on: the messenger may be gone.
  co_return co_await reply;
}

}  // namespace tk
