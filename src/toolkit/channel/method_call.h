#pragma once

#include "toolkit/channel/channel_value.h"

#include <QString>

namespace tk {

// One call on a method channel: the method's name and its arguments.
struct MethodCall {
  QString method;
  ChannelValue arguments;

  friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

}  // namespace tk
