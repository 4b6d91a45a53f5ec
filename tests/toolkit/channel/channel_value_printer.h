#pragma once

// Failure messages show a value as the bytes the codec writes for it.
#include "toolkit/channel/channel_value.h"
#include "toolkit/channel/standard_message_codec.h"

#include <ostream>

namespace tk {

inline void PrintTo(const ChannelValue& value, std::ostream* out) {
  *out << StandardMessageCodec().encodeMessage(value).toHex(' ').toStdString();
}

}  // namespace tk
