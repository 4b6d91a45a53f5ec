/*
 * Turns key-down calls from the native host into shortcut triggers and hands them to the
 * registered listeners. _handleCall gets the key through _logicalKeyForAndroidCode and the
 * modifiers through modifiersOf; a code without a mapping ends there and reaches no listener. The
 * listener list is shared by the whole process.
 */
#include "services/channels/focus_pen_key_channel.h"

#include "toolkit/channel/method_channel.h"
#include "toolkit/ui/logical_keyboard_key.h"
#include "utils/app_engine.h"

#include <QList>

#include <algorithm>
#include <map>

namespace {

QList<FocusPenKeyChannel::Listener>& penKeyListeners() {
  static QList<FocusPenKeyChannel::Listener> all;
  return all;
}

// Either bit of a pair sets the same modifier bit, so 0x1001 gives 1 | 4 = 5. A value that is no
// integer counts as no modifiers.
int modifiersOf(const tk::ChannelValue& metaState) {
  const std::optional<qint64> state = metaState.toInteger();
  if (!state) return 0;
  const auto any = [&](qint64 bits) { return (*state & bits) != 0; };
  return (any(0x1000 | 0x2000) ? 1 : 0) | (any(0x2 | 0x10) ? 2 : 0) | (any(0x1 | 0x40) ? 4 : 0) |
         (any(0x10000 | 0x20000) ? 8 : 0);
}

}  // namespace

std::function<void()> FocusPenKeyChannel::addListener(Listener listener) {
  // Installed with the first listener, and again when one is added to an emptied list; removing
  // listeners leaves the handler in place.
  if (penKeyListeners().isEmpty()) {
    tk::MethodChannel(QStringLiteral("vorazo/focus_pen_keys"), AppEngine::instance().messenger())
        .setMethodCallHandler(&FocusPenKeyChannel::_handleCall);
  }
  if (!penKeyListeners().contains(listener)) penKeyListeners().push_back(listener);
  return [listener] { penKeyListeners().removeAll(listener); };
}

std::optional<qint64> FocusPenKeyChannel::_logicalKeyForAndroidCode(const tk::ChannelValue& value) {
  namespace Key = tk::LogicalKeyboardKey;
  const std::optional<qint64> code = value.toInteger();
  if (!code) return std::nullopt;
  static const std::map<qint64, qint64> named = {
      {92, Key::pageUp}, {93, Key::pageDown},  {24, Key::audioVolumeUp}, {25, Key::audioVolumeDown},
      {4, Key::escape},  {66, Key::enter},     {62, Key::space},         {61, Key::tab},
      {19, Key::arrowUp}, {20, Key::arrowDown}, {21, Key::arrowLeft},    {22, Key::arrowRight}};
  if (const auto found = named.find(*code); found != named.end()) return found->second;
  // Letters and digits are consecutive runs: 29 is keyA, 31 is keyA + 2 and 54 is keyA + 25, while
  // 7 is digit0 and 16 is digit0 + 9.
  if (*code >= 29 && *code <= 54) return Key::keyA + *code - 29;
  if (*code >= 7 && *code <= 16) return Key::digit0 + *code - 7;
  return std::nullopt;
}

QCoro::Task<tk::ChannelValue> FocusPenKeyChannel::_handleCall(QString method, tk::ChannelValue arguments) {
  if (method != QLatin1String("keyDown")) co_return tk::ChannelValue();
  const bool isMap = arguments.is<tk::ChannelMap>();
  // The arguments are either a map with keyCode and metaState or the bare key code, which carries
  // no modifiers.
  const std::optional<qint64> key = _logicalKeyForAndroidCode(isMap ? arguments.value("keyCode") : arguments);
  if (!key) co_return tk::ChannelValue();
  ShortcutTrigger trigger;
  trigger.keyId = *key;
  trigger.modifiers = isMap ? modifiersOf(arguments.value("metaState")) : 0;
  // A listener may add or remove listeners while it is called.
  for (const Listener& listener : QList(penKeyListeners())) (*listener)(trigger);
  co_return tk::ChannelValue();
}
