#pragma once

#include "models/shortcut_trigger.h"
#include "toolkit/channel/channel_value.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Keys a stylus sends through the native host ("keyDown" on
// "vorazo/focus_pen_keys", Android key codes), as shortcut triggers. No host
// of this build sends on it; listeners are simply never called then.
class FocusPenKeyChannel {
 public:
  // The same listener (the same pointer) is held once.
  using Listener = std::shared_ptr<const std::function<void(const ShortcutTrigger&)>>;

  // Gives the callback that removes the listener again.
  static std::function<void()> addListener(Listener listener);

  static std::optional<qint64> _logicalKeyForAndroidCode(const tk::ChannelValue& code);
  static QCoro::Task<tk::ChannelValue> _handleCall(QString method, tk::ChannelValue arguments);
};
