#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tk {

// Carries encoded messages between the two sides of named channels inside
// the process. Handlers run on the UI thread (the thread that created the
// messenger); only bytes cross, so neither side holds the other's objects.
class BinaryMessenger {
 public:
  // No reply: nobody serves the channel (or its handler declined).
  using Reply = std::optional<QByteArray>;
  using MessageHandler = std::function<QCoro::Task<Reply>(QByteArray message)>;

  BinaryMessenger();
  BinaryMessenger(const BinaryMessenger&) = delete;
  BinaryMessenger& operator=(const BinaryMessenger&) = delete;

  // UI thread only. An empty handler removes the channel's handler; a call
  // already running keeps the handler it started with.
  void setMessageHandler(const QString& channel, MessageHandler handler);

  // From any thread. On the UI thread the handler starts at once. From
  // another thread the message is handed to the UI thread and the reply
  // comes back through the sending thread's event loop, so that thread must
  // run one (QCoro::waitFor does).
  QCoro::Task<Reply> send(const QString& channel, QByteArray message);

 private:
  using SharedHandler = std::shared_ptr<const MessageHandler>;

  SharedHandler handlerFor(const QString& channel) const;
  QCoro::Task<Reply> sendFromOtherThread(QString channel, QByteArray message);

  // Lives on the UI thread: messages from other threads are queued to it,
  // and dropped with it when the messenger goes.
  QObject _uiThreadContext;
  QHash<QString, SharedHandler> _handlers;
};

}  // namespace tk
