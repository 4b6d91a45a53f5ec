#pragma once

#include "toolkit/channel/channel_value.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// The pencil's double tap from the native host ("doubleTap" on
// "vorazo/apple_pencil_shortcut"). No host of this build sends on it.
class ApplePencilShortcutChannel {
 public:
  // The same listener (the same pointer) is held once.
  using Listener = std::shared_ptr<const std::function<void()>>;

  static std::function<void()> addListener(Listener listener);

  static void _ensureInitialized();
  static QCoro::Task<tk::ChannelValue> _handleCall(QString method, tk::ChannelValue arguments);
};
