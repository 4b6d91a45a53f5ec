/*
 * Checks that a message sent on a named channel reaches the handler set for it and that the reply
 * or exception returns to the sender, from the UI thread or a worker. Handlers run on the UI
 * thread, so a test with a worker sender has to keep the UI loop running while it waits. No
 * handler, or no messenger any more, means an empty reply.
 */
#include "toolkit/channel/binary_messenger.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QCoroTimer>
#include <QThread>
#include <QtConcurrent>

#include <chrono>
#include <semaphore>

namespace {

using tk::BinaryMessenger;
using namespace std::chrono_literals;

const QString echo = QStringLiteral("test/echo");

BinaryMessenger::MessageHandler prefixing(QByteArray prefix) {
  return [prefix](QByteArray message) -> QCoro::Task<BinaryMessenger::Reply> { co_return prefix + message; };
}

// Lets the UI loop run until a worker is done.
template <typename T>
T finished(const QFuture<T>& worker) {
  // Blocking on the future here instead would deadlock: the worker waits for a handler that needs
  // this thread's loop.
  return tk::test::run(qCoro(worker).waitForFinished());
}

struct ThreadedReply {
  BinaryMessenger::Reply reply;
  QThread* sender = nullptr;
};

// Sends from a pool thread, which waits for the reply in its own event loop.
ThreadedReply sendFromWorker(BinaryMessenger& messenger, const QString& channel, QByteArray message) {
  // The messenger is captured by reference, which holds because this function does not return
  // before the worker is done.
  QFuture<ThreadedReply> worker = QtConcurrent::run([&messenger, channel, message] {
    return ThreadedReply{tk::test::run(messenger.send(channel, message)), QThread::currentThread()};
  });
  return finished(worker);
}

TEST(BinaryMessenger, AChannelNobodyServesGivesNoReply) {
  BinaryMessenger messenger;
  EXPECT_EQ(tk::test::run(messenger.send(echo, "ping")), std::nullopt);
  messenger.setMessageHandler(echo, prefixing("pong:"));
  EXPECT_EQ(tk::test::run(messenger.send(echo, "ping")), QByteArray("pong:ping"));
  EXPECT_EQ(tk::test::run(messenger.send(QStringLiteral("test/other"), "ping")), std::nullopt);
  messenger.setMessageHandler(echo, nullptr);
  EXPECT_EQ(tk::test::run(messenger.send(echo, "ping")), std::nullopt);
}

TEST(BinaryMessenger, ARunningCallKeepsTheHandlerItStartedWith) {
  BinaryMessenger messenger;
  const QByteArray tag(64, 't');  // held by the handler's closure, not by its frame
  messenger.setMessageHandler(echo, [tag](QByteArray message) -> QCoro::Task<BinaryMessenger::Reply> {
    co_await QCoro::sleepFor(10ms);
    co_return tag + message;
  });
  // Starts the first handler, which is then suspended in its sleep while it is replaced and later
  // removed. Its closure has to outlive both changes, as the tag is read after the sleep.
  QCoro::Task<BinaryMessenger::Reply> running = messenger.send(echo, "!");
  messenger.setMessageHandler(echo, prefixing("new:"));
  EXPECT_EQ(tk::test::run(messenger.send(echo, "!")), QByteArray("new:!"));
  messenger.setMessageHandler(echo, nullptr);
  EXPECT_EQ(tk::test::run(std::move(running)), tag + "!");
}

TEST(BinaryMessenger, ASendFromAnotherThreadIsHandledOnTheUiThread) {
  BinaryMessenger messenger;
  QThread* handledOn = nullptr;
  messenger.setMessageHandler(echo, [&handledOn](QByteArray message) -> QCoro::Task<BinaryMessenger::Reply> {
    handledOn = QThread::currentThread();
    co_return "pong:" + message;
  });
  const ThreadedReply result = sendFromWorker(messenger, echo, "ping");
  EXPECT_EQ(result.reply, QByteArray("pong:ping"));
  EXPECT_EQ(handledOn, QThread::currentThread());
  EXPECT_NE(result.sender, QThread::currentThread());
  EXPECT_EQ(sendFromWorker(messenger, QStringLiteral("test/unserved"), "ping").reply, std::nullopt);
}

TEST(BinaryMessenger, AHandlerFailureReachesASenderOnAnotherThread) {
  BinaryMessenger messenger;
  messenger.setMessageHandler(echo, [](QByteArray) -> QCoro::Task<BinaryMessenger::Reply> {
    throw std::runtime_error("handler broke");
    // Not reached, but it makes the lambda a coroutine, so the exception is stored in the task
    // instead of leaving the call directly.
    co_return std::nullopt;
  });
  QFuture<QString> worker = QtConcurrent::run([&messenger] {
    try {
      tk::test::run(messenger.send(echo, "ping"));
    } catch (const std::runtime_error& error) {
      return QString::fromUtf8(error.what());
    }
    return QString();
  });
  EXPECT_EQ(finished(worker), QStringLiteral("handler broke"));
}

TEST(BinaryMessenger, AMessageQueuedWhenTheMessengerGoesGetsNoReply) {
  auto messenger = std::make_unique<BinaryMessenger>();
  messenger->setMessageHandler(echo, prefixing("pong:"));
  std::binary_semaphore queued(0);
  QFuture<BinaryMessenger::Reply> worker = QtConcurrent::run([&messenger, &queued] {
    QCoro::Task<BinaryMessenger::Reply> sending = messenger->send(echo, "ping");
    // Released only after the send, so the worker no longer uses the messenger when the main
    // thread destroys it.
    queued.release();
    return tk::test::run(std::move(sending));
  });
  // Blocks without turning the UI loop, so the message is still undelivered when the messenger
  // goes.
  queued.acquire();
  messenger.reset();
  EXPECT_EQ(finished(worker), std::nullopt);
}

}  // namespace
