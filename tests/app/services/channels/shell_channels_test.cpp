/*
 * Plays the native host against the application's pen key, pencil and screenshot channels. Each
 * test has an engine attached to AppEngine; send() calls into the application through that
 * engine's messenger, and the channel handlers pass key and pencil events on to registered
 * listeners. addListener() returns the function that removes the listener again. The listeners
 * belong to no engine, so each test removes what it added.
 */
#include "services/channels/apple_pencil_shortcut_channel.h"
#include "services/channels/focus_pen_key_channel.h"
#include "services/channels/screenshot_service.h"
#include "support/run_task.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/ui/logical_keyboard_key.h"
#include "utils/app_engine.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

using tk::test::run;
namespace Key = tk::LogicalKeyboardKey;

class ShellChannelsTest : public ::testing::Test {
 protected:
  ShellChannelsTest() { AppEngine::attach(&_engine); }
  // The destructor body runs before _engine is destroyed, so AppEngine is cleared while its
  // pointer is still valid.
  ~ShellChannelsTest() override { AppEngine::attach(nullptr); }

  // The native host's side: sends a call to the application.
  tk::ChannelValue send(const QString& channel, const QString& method, const tk::ChannelValue& arguments) {
    return run(tk::MethodChannel(channel, _engine.messenger()).invokeMethod(method, arguments));
  }

  QWidget _view;
  // Declared after _view, whose address it takes, so it is built later and destroyed first.
  tk::Engine _engine{&_view};
};

TEST_F(ShellChannelsTest, AndroidKeyCodesMapToLogicalKeys) {
  struct Case {
    tk::ChannelValue code;
    std::optional<qint64> key;
  };
  // Letters and digits map as runs: code 54 is 25 above 29 and gives keyA + 25. The codes just
  // past each run, 55 and 17, give nothing, nor does a code sent as text.
  const Case cases[] = {{29, Key::keyA},       {54, Key::keyA + 25}, {7, Key::digit0},     {16, Key::digit0 + 9},
                        {4, Key::escape},      {92, Key::pageUp},    {24, Key::audioVolumeUp},
                        {55, std::nullopt},    {17, std::nullopt},   {"29", std::nullopt}, {tk::ChannelValue(), std::nullopt}};
  for (const Case& item : cases) EXPECT_EQ(FocusPenKeyChannel::_logicalKeyForAndroidCode(item.code), item.key);
}

TEST_F(ShellChannelsTest, PenKeysReachEachListenerOnceWithTheirModifiers) {
  QList<ShortcutTrigger> received;
  auto listener = std::make_shared<const std::function<void(const ShortcutTrigger&)>>(
      [&](const ShortcutTrigger& trigger) { received.push_back(trigger); });
  const auto remove = FocusPenKeyChannel::addListener(listener);
  // Adding the same pointer twice must not double the calls, and the one remove() below must take
  // it out altogether.
  FocusPenKeyChannel::addListener(listener);
  send("vorazo/focus_pen_keys", "keyDown", 29);
  // The argument may be a bare code or a map with modifiers; a metaState of 0x1001 reaches the
  // listener as 5.
  send("vorazo/focus_pen_keys", "keyDown", tk::ChannelMap{{"keyCode", 29}, {"metaState", 0x1001}});
  send("vorazo/focus_pen_keys", "keyUp", 29);
  send("vorazo/focus_pen_keys", "keyDown", 55);
  ASSERT_EQ(received.size(), 2);
  EXPECT_EQ(received[0].keyId, Key::keyA);
  EXPECT_EQ(received[0].modifiers, 0);
  EXPECT_EQ(received[1].modifiers, 5);
  EXPECT_EQ(received[1].tapCount, ShortcutTapCount::single);
  remove();
  send("vorazo/focus_pen_keys", "keyDown", 29);
  EXPECT_EQ(received.size(), 2);
}

TEST_F(ShellChannelsTest, TheFirstListenerAfterTheLastWentInstallsTheHandlerAgain) {
  int calls = 0;
  auto listener = std::make_shared<const std::function<void(const ShortcutTrigger&)>>([&](const auto&) { ++calls; });
  FocusPenKeyChannel::addListener(listener)();
  // Clears the handler directly while no listener is left; the key below arrives only if the next
  // addListener() installs it anew.
  tk::MethodChannel(QStringLiteral("vorazo/focus_pen_keys"), _engine.messenger()).setMethodCallHandler({});
  const auto remove = FocusPenKeyChannel::addListener(listener);
  send("vorazo/focus_pen_keys", "keyDown", 66);
  EXPECT_EQ(calls, 1);
  remove();
}

TEST_F(ShellChannelsTest, PencilDoubleTapsCallTheListeners) {
  int taps = 0;
  auto listener = std::make_shared<const std::function<void()>>([&] { ++taps; });
  const auto remove = ApplePencilShortcutChannel::addListener(listener);
  send("vorazo/apple_pencil_shortcut", "doubleTap", {});
  send("vorazo/apple_pencil_shortcut", "other", {});
  remove();
  send("vorazo/apple_pencil_shortcut", "doubleTap", {});
  EXPECT_EQ(taps, 1);
}

// The application attaches one engine; the tests attach one each, and a
// double tap must reach the listeners through whichever is attached.
TEST_F(ShellChannelsTest, AnEngineAttachedLaterGetsThePencilHandlerToo) {
  int taps = 0;
  auto listener = std::make_shared<const std::function<void()>>([&] { ++taps; });
  ApplePencilShortcutChannel::addListener(listener)();
  QWidget view;
  tk::Engine later{&view};
  AppEngine::attach(&later);
  const auto remove = ApplePencilShortcutChannel::addListener(listener);
  // Sent through the later engine's own messenger, because send() is tied to _engine.
  run(tk::MethodChannel(QStringLiteral("vorazo/apple_pencil_shortcut"), later.messenger())
          .invokeMethod(QStringLiteral("doubleTap"), {}));
  remove();
  // later dies at the end of this test, so AppEngine must point to the fixture's engine again
  // before that.
  AppEngine::attach(&_engine);
  EXPECT_EQ(taps, 1);
}

TEST_F(ShellChannelsTest, AScreenshotOfNoBytesIsACancel) {
  QByteArray answer;
  // The handler captures answer by reference, so the change to it below alters the reply without a
  // new handler.
  tk::MethodChannel(QStringLiteral("vorazo/screenshot"), _engine.messenger())
      .setMethodCallHandler([&](QString, tk::ChannelValue arguments) -> QCoro::Task<tk::ChannelValue> {
        EXPECT_EQ(arguments.value("hideApp"), tk::ChannelValue(true));
        co_return tk::ChannelValue(answer);
      });
  EXPECT_EQ(run(ScreenshotService::captureRegionAsync(true)), std::nullopt);
  answer = "png bytes";
  EXPECT_EQ(run(ScreenshotService::captureRegionAsync(true)), QByteArray("png bytes"));
}

}  // namespace
