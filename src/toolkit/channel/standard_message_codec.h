#pragma once

#include "toolkit/channel/channel_value.h"
#include "toolkit/channel/read_buffer.h"
#include "toolkit/channel/write_buffer.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tk {

// The standard binary layout of channel values: one type byte, then the
// payload in little-endian order. Sizes take one byte below 254, else 254 and
// a uint16, else 255 and a uint32. Doubles and typed arrays are aligned to
// their element size from the start of the message. Integers that fit in 32
// bits are written as int32. Reading refuses nesting deeper than 512
// levels, so hostile input cannot exhaust the stack.
class StandardMessageCodec {
 public:
  QByteArray encodeMessage(const ChannelValue& value) const;
  // The bytes must hold exactly one value; anything else raises
  // ChannelCodecError.
  ChannelValue decodeMessage(QByteArrayView bytes) const;

  void writeValue(WriteBuffer& buffer, const ChannelValue& value) const;
  ChannelValue readValue(ReadBuffer& buffer) const;

 private:
  ChannelValue readValue(ReadBuffer& buffer, int depth) const;
  ChannelList readList(ReadBuffer& buffer, int depth) const;
  ChannelMap readMap(ReadBuffer& buffer, int depth) const;
};

}  // namespace tk
