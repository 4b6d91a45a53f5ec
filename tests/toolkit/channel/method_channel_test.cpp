/*
 * Runs two MethodChannel objects, a caller and a server, against each other over one
 * BinaryMessenger. A call goes from invokeMethod through the codec to the server's handler, and
 * its result or error comes back encoded the same way. The two ends are tied together by the
 * shared channel name and messenger, so a test installs a handler on the server first and then
 * runs the call to its end. Errors are checked as the caller sees them, after the trip through the
 * reply.
 */
#include "toolkit/channel/method_channel.h"

#include "support/run_task.h"
#include "toolkit/channel/channel_value_printer.h"
#include "toolkit/channel/not_implemented_error.h"
#include "toolkit/channel/platform_exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoroTimer>

#include <chrono>
#include <optional>

namespace {

using tk::ChannelList;
using tk::ChannelMap;
using tk::ChannelValue;
using namespace std::chrono_literals;

const QString channelName = QStringLiteral("vorazo/test");

class MethodChannelTest : public testing::Test {
 protected:
  // Blocks until the call's task has finished, and lets an exception of the task out to the test.
  ChannelValue invoke(const QString& method, const ChannelValue& arguments = {}) {
    return tk::test::run(caller.invokeMethod(method, arguments));
  }

  // Gives back a copy of the error so that a test can look at its fields afterwards. Other
  // exception types pass through, and a call that succeeds raises logic_error, so the test fails
  // instead of going on with an empty error.
  tk::PlatformException invokeExpectingError(const QString& method) {
    try {
      invoke(method);
    } catch (const tk::PlatformException& error) {
      return error;
    }
    throw std::logic_error("the call did not fail");
  }

  // Declared before the two channels, which are given it: members are destroyed in reverse order,
  // so the messenger outlives both.
  tk::BinaryMessenger messenger;
  tk::MethodChannel caller{channelName, messenger};
  tk::MethodChannel server{channelName, messenger};
};

TEST_F(MethodChannelTest, HandlerGetsTheMethodAndArgumentsAndItsResultComesBack) {
  server.setMethodCallHandler([](QString method, ChannelValue arguments) -> QCoro::Task<ChannelValue> {
    co_return ChannelMap{{"method", method}, {"arguments", arguments}};
  });
  const ChannelValue arguments = ChannelMap{{"hideApp", true}, {"bytes", QByteArray("\x89PNG", 4)}};
  const ChannelValue result = invoke("captureRegion", arguments);
  EXPECT_EQ(result.value("method"), ChannelValue("captureRegion"));
  EXPECT_EQ(result.value("arguments"), arguments);
}

TEST_F(MethodChannelTest, ValuesCrossEncoded) {
  std::optional<ChannelValue> received;
  // Capturing by reference works because invoke() waits for the handler to finish, while received
  // is still on this test's stack.
  server.setMethodCallHandler([&received](QString, ChannelValue arguments) -> QCoro::Task<ChannelValue> {
    received = arguments;
    co_return qint64(7);
  });
  const ChannelValue result = invoke("recognize", ChannelMap{{"x", qint64(5)}});
  // A 64-bit integer that fits in 32 bits arrives as the codec wrote it.
  EXPECT_TRUE(received->value("x").is<qint32>());
  EXPECT_TRUE(result.is<qint32>());
}

TEST_F(MethodChannelTest, PlatformExceptionOfTheHandlerIsRaisedAtTheCaller) {
  server.setMethodCallHandler([](QString, ChannelValue) -> QCoro::Task<ChannelValue> {
    throw tk::PlatformException("cursor_load_failed", QStringLiteral("光标加载失败"), ChannelMap{{"size", 32}});
    // Never reached, but needed: the co_return makes the lambda a coroutine, so the throw ends up
    // in its task. Without it the lambda would be a plain function that throws before it returns
    // any task.
    co_return {};
  });
  const tk::PlatformException error = invokeExpectingError("activate");
  EXPECT_EQ(error.code(), "cursor_load_failed");
  EXPECT_EQ(error.message(), QStringLiteral("光标加载失败"));
  EXPECT_EQ(error.details().value("size"), ChannelValue(32));
}

TEST_F(MethodChannelTest, AnyOtherHandlerFailureBecomesAnErrorReply) {
  server.setMethodCallHandler([](QString method, ChannelValue) -> QCoro::Task<ChannelValue> {
    // A std::exception passes its what() on as the message. The int thrown below has no text, so
    // its reply carries the same code and no message.
    if (method == "throwsText") throw std::runtime_error("disk full");
    throw 42;
    co_return {};
  });
  const tk::PlatformException described = invokeExpectingError("throwsText");
  EXPECT_EQ(described.code(), "error");
  EXPECT_EQ(described.message(), QStringLiteral("disk full"));
  const tk::PlatformException opaque = invokeExpectingError("throwsSomethingElse");
  EXPECT_EQ(opaque.code(), "error");
  EXPECT_EQ(opaque.message(), std::nullopt);
}

TEST_F(MethodChannelTest, NotImplementedWhenNobodyServesOrTheHandlerDeclines) {
  EXPECT_THAT([this] { invoke("readImage"); },
              testing::ThrowsMessage<tk::NotImplementedError>(
                  testing::StrEq("No implementation found for method readImage on channel vorazo/test")));
  server.setMethodCallHandler([](QString method, ChannelValue) -> QCoro::Task<ChannelValue> {
    // A handler declines a method by throwing this itself, and the caller then sees the same
    // exception type as when no handler is set.
    if (method != "getCapabilities") throw tk::NotImplementedError(channelName, method);
    co_return ChannelMap{{"supported", false}};
  });
  EXPECT_EQ(invoke("getCapabilities").value("supported"), ChannelValue(false));
  EXPECT_THROW(invoke("recognise"), tk::NotImplementedError);
  // Setting a null handler stops serving: the method answered a moment ago is now reported as not
  // implemented.
  server.setMethodCallHandler(nullptr);
  EXPECT_THROW(invoke("getCapabilities"), tk::NotImplementedError);
}

TEST_F(MethodChannelTest, AMalformedCallGetsAnErrorReply) {
  server.setMethodCallHandler([](QString, ChannelValue) -> QCoro::Task<ChannelValue> { co_return {}; });
  // Goes straight to the messenger, because invokeMethod could not produce such a call: 03
  // 01000000 is the int32 1 where the method name belongs, and 00 is null as the arguments.
  const auto reply = tk::test::run(messenger.send(channelName, QByteArray::fromHex("03 01000000 00")));
  ASSERT_TRUE(reply.has_value());
  try {
    tk::StandardMethodCodec().decodeEnvelope(*reply);
    FAIL() << "expected an error envelope";
  } catch (const tk::PlatformException& error) {
    EXPECT_EQ(error.code(), "error");
    EXPECT_THAT(error.message().value_or(QString()).toStdString(), testing::HasSubstr("method name"));
  }
}

TEST_F(MethodChannelTest, AnOutstandingCallOutlivesTheChannelObjects) {
  auto transient = std::make_unique<tk::MethodChannel>(QStringLiteral("vorazo/slow"), messenger);
  transient->setMethodCallHandler([](QString method, ChannelValue) -> QCoro::Task<ChannelValue> {
    // Keeps the call unfinished while the channel is destroyed below. The lambda captures nothing
    // and takes method by value, so the suspended coroutine needs nothing from the closure object,
    // which a capture would have lived in.
    co_await QCoro::sleepFor(10ms);
    co_return method + "-done";
  });
  QCoro::Task<ChannelValue> call = transient->invokeMethod("prepareWindowsInstall");
  transient.reset();
  EXPECT_EQ(tk::test::run(std::move(call)), ChannelValue("prepareWindowsInstall-done"));
}

}  // namespace
