#pragma once

#include "toolkit/channel/channel_value.h"
#include "toolkit/channel/read_buffer.h"
#include "toolkit/channel/write_buffer.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tk {

// The type byte in front of every value.
enum class StandardValueType : quint8 {
  null = 0,
  trueValue = 1,
  falseValue = 2,
  int32 = 3,
  int64 = 4,
  float64 = 6,
  string = 7,
  uint8List = 8,
  int32List = 9,
  int64List = 10,
  float64List = 11,
  list = 12,
  map = 13,
  float32List = 14,
};

// The standard binary layout of channel values: one type byte, then the
// payload in little-endian order. Sizes take one byte below 254, else 254 and
// a uint16, else 255 and a uint32. Doubles and typed arrays are aligned to
// their element size from the start of the message. Integers that fit in 32
// bits are written as int32. Reading refuses nesting deeper than 512
// levels, so hostile input cannot exhaust the stack, and reads a map in
// time linear in its entries.
class StandardMessageCodec {
 public:
  QByteArray encodeMessage(const ChannelValue& value) const;
  // The bytes must hold exactly one value; anything else raises
  // ChannelCodecError.
  ChannelValue decodeMessage(QByteArrayView bytes) const;
  // The same, raising once the message holds more than valueLimit values.
  ChannelValue decodeMessage(QByteArrayView bytes, qsizetype valueLimit) const;

  void writeValue(WriteBuffer& buffer, const ChannelValue& value) const;
  ChannelValue readValue(ReadBuffer& buffer) const;

  // For readers that walk a message of a known shape without building its
  // value tree. The readers below take what follows a type byte that the
  // caller has read.
  void skipValue(ReadBuffer& buffer) const;
  ChannelValue readValueOfType(ReadBuffer& buffer, quint8 type) const;
  static qsizetype readSize(ReadBuffer& buffer);
  // The UTF-8 bytes of a string, checked to be valid.
  static QByteArrayView readUtf8(ReadBuffer& buffer);
  // The element count of a typed array; leaves the buffer at its first
  // element.
  static qsizetype readArrayLength(ReadBuffer& buffer, qsizetype elementSize);

 private:
  ChannelValue readValue(ReadBuffer& buffer, int depth) const;
  ChannelValue readValueOfType(ReadBuffer& buffer, quint8 type, int depth) const;
  void skipValue(ReadBuffer& buffer, int depth) const;
  void skipItems(ReadBuffer& buffer, qsizetype valuesPerItem, int depth) const;
  ChannelList readList(ReadBuffer& buffer, int depth) const;
  ChannelMap readMap(ReadBuffer& buffer, int depth) const;
};

}  // namespace tk
