/*
 * Turns ChannelValue trees into tagged bytes and back. Writing visits the value's variant with
 * ValueWriter, which calls writeValue again for the contents of lists and maps. Reading takes a
 * type byte and dispatches on it, with lists and maps calling readValue one depth further down.
 * Skipping walks the same grammar without building values, so the writer and both switches must
 * change together. One buffer passes through all the calls and its position carries the state, so
 * sizes, padding and payloads must be consumed in the order they were written.
 */
#include "toolkit/channel/standard_message_codec.h"

#include "toolkit/channel/channel_codec_error.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <string>

namespace tk {

namespace {

// Maps of this many entries or fewer, as rows of a record are, compare their
// keys one by one: encoding and hashing each would cost more.
constexpr qsizetype kKeysComparedOneByOne = 8;

using ValueType = StandardValueType;

// The outermost value has depth 0, so a value at depth 512 is still read and one at 513 is
// refused.
constexpr int maxNestingDepth = 512;
constexpr quint8 twoByteSizeMarker = 254;
constexpr quint8 fourByteSizeMarker = 255;

void putType(WriteBuffer& buffer, ValueType type) { buffer.putUint8(quint8(type)); }

// Picks the shortest form that holds the size: 253 is the single byte 253, 254 becomes the marker
// 254 and a uint16, and 70000 becomes the marker 255 and a uint32. The size must not be negative,
// as it would take the first branch and be cut to a byte.
void putSize(WriteBuffer& buffer, qsizetype size) {
  if (size < twoByteSizeMarker) {
    buffer.putUint8(quint8(size));
  } else if (size <= std::numeric_limits<quint16>::max()) {
    buffer.putUint8(twoByteSizeMarker);
    buffer.putScalar(quint16(size));
  } else if (size <= std::numeric_limits<quint32>::max()) {
    buffer.putUint8(fourByteSizeMarker);
    buffer.putScalar(quint32(size));
  } else {
    throw ChannelCodecError("a value of " + std::to_string(size) + " elements is too large to encode");
  }
}

// The padding goes between the size and the elements and is written for an empty array too, as
// readArrayLength expects. An int64 array at the start of a message has its type at byte 0, a
// one-byte size at 1, six zero bytes, and its first element at 8.
template <typename T>
void putTypedArray(WriteBuffer& buffer, ValueType type, const std::vector<T>& values) {
  putType(buffer, type);
  putSize(buffer, qsizetype(values.size()));
  buffer.alignTo(sizeof(T));
  buffer.putArray(values);
}

template <typename T>
std::vector<T> getTypedArray(ReadBuffer& buffer) {
  // The length is evaluated before getArray runs, so the buffer already stands at the first
  // aligned element.
  return buffer.getArray<T>(StandardMessageCodec::readArrayLength(buffer, sizeof(T)));
}

void skipTypedArray(ReadBuffer& buffer, qsizetype elementSize) {
  const qsizetype count = StandardMessageCodec::readArrayLength(buffer, elementSize);
  // The count comes from the message, so it is checked against the element size before the two are
  // multiplied.
  buffer.require(count, elementSize);
  buffer.getBytes(count * elementSize);
}

bool isAscii(QByteArrayView bytes) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
  // pass for ASCII.
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; });
}

// A leading U+FEFF is text like any other, not a byte-order mark to drop.
QStringDecoder utf8Decoder() {
  // Stateless makes a sequence cut off at the end an error instead of keeping it for a next call.
  return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
}

[[noreturn]] void throwInvalidUtf8(const ReadBuffer& buffer, QByteArrayView utf8) {
  // The bytes have been consumed by now, so going back by their length gives the offset of the
  // first one, just after the size.
  throw ChannelCodecError("string at offset " + std::to_string(buffer.position() - utf8.size()) +
                          " is not valid UTF-8");
}

[[noreturn]] void throwUnknownType(quint8 type, qsizetype offset) {
  throw ChannelCodecError("unknown value type " + std::to_string(type) + " at offset " + std::to_string(offset));
}

void checkDepth(int depth) {
  if (depth > maxNestingDepth) {
    throw ChannelCodecError("values nested deeper than " + std::to_string(maxNestingDepth) + " levels");
  }
}

QString getString(ReadBuffer& buffer) {
  const QByteArrayView utf8 = buffer.getBytes(StandardMessageCodec::readSize(buffer));
  QStringDecoder decoder = utf8Decoder();
  QString text = decoder.decode(utf8);
  // The decoder's error state counts only once the text has been converted, so the check follows
  // the assignment to QString.
  if (decoder.hasError()) throwInvalidUtf8(buffer, utf8);
  return text;
}

// Has one overload for each kind of value, and std::visit picks among them. It only refers to the
// codec and the buffer, so it must not outlive either; writeValue makes a temporary one per value.
class ValueWriter {
 public:
  ValueWriter(const StandardMessageCodec& codec, WriteBuffer& buffer) : _codec(codec), _buffer(buffer) {}

  void operator()(std::monostate) const { putType(_buffer, ValueType::null); }
  void operator()(bool flag) const { putType(_buffer, flag ? ValueType::trueValue : ValueType::falseValue); }
  void operator()(qint32 number) const {
    putType(_buffer, ValueType::int32);
    _buffer.putScalar(number);
  }
  void operator()(qint64 number) const {
    // Narrowing means the type does not survive a round trip: a qint64 of 5 is read back as a
    // qint32, while 2147483648 stays a qint64.
    if (number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max()) {
      (*this)(qint32(number));
      return;
    }
    putType(_buffer, ValueType::int64);
    _buffer.putScalar(number);
  }
  void operator()(double number) const {
    putType(_buffer, ValueType::float64);
    // A double at the start of a message has its type at byte 0, seven zero bytes, and its number
    // at 8. The int64 above gets no such padding.
    _buffer.alignTo(sizeof(double));
    _buffer.putScalar(number);
  }
  void operator()(const QString& text) const {
    // The size counts UTF-8 bytes and not QChars, so the text has to be converted first: "é" is
    // one QChar but has size 2.
    const QByteArray utf8 = text.toUtf8();
    putType(_buffer, ValueType::string);
    putSize(_buffer, utf8.size());
    _buffer.putBytes(utf8);
  }
  void operator()(const QByteArray& bytes) const {
    putType(_buffer, ValueType::uint8List);
    putSize(_buffer, bytes.size());
    _buffer.putBytes(bytes);
  }
  void operator()(const std::vector<qint32>& numbers) const { putTypedArray(_buffer, ValueType::int32List, numbers); }
  void operator()(const std::vector<qint64>& numbers) const { putTypedArray(_buffer, ValueType::int64List, numbers); }
  void operator()(const std::vector<float>& numbers) const { putTypedArray(_buffer, ValueType::float32List, numbers); }
  void operator()(const std::vector<double>& numbers) const {
    putTypedArray(_buffer, ValueType::float64List, numbers);
  }
  void operator()(const ChannelList& list) const {
    putType(_buffer, ValueType::list);
    putSize(_buffer, qsizetype(list.size()));
    // Items go into the same buffer, so padding inside them still counts from the start of the
    // whole message.
    for (const ChannelValue& item : list) _codec.writeValue(_buffer, item);
  }
  void operator()(const ChannelMap& map) const {
    putType(_buffer, ValueType::map);
    // The size counts entries, so twice as many values follow, each key directly before its value.
    putSize(_buffer, map.size());
    for (const auto& [key, value] : map) {
      _codec.writeValue(_buffer, key);
      _codec.writeValue(_buffer, value);
    }
  }

 private:
  const StandardMessageCodec& _codec;
  WriteBuffer& _buffer;
};

// Whether two keys read would encode alike. Texts read are valid UTF-8, so
// that two encode alike exactly when they are equal; a text and any other
// kind of value differ in their type byte.
bool sameKey(const StandardMessageCodec& codec, const ChannelValue& first, const ChannelValue& second) {
  const QString* firstText = first.getIf<QString>();
  const QString* secondText = second.getIf<QString>();
  if (firstText || secondText) return firstText && secondText && *firstText == *secondText;
  // Keys of other kinds match when their whole encodings do. An int32 1 and an int64 1 are thus
  // one key, since the writer narrows the second, while a double 1.0 is another.
  return codec.encodeMessage(first) == codec.encodeMessage(second);
}

}  // namespace

QByteArray StandardMessageCodec::encodeMessage(const ChannelValue& value) const {
  WriteBuffer buffer;
  writeValue(buffer, value);
  return buffer.take();
}

ChannelValue StandardMessageCodec::decodeMessage(QByteArrayView bytes) const {
  return decodeMessage(bytes, std::numeric_limits<qsizetype>::max());
}

// The outermost value is charged here, and readList and readMap charge their contents before
// reading them: a list of three numbers costs 1 + 3 = 4. The limit has to be set before the first
// charge.
ChannelValue StandardMessageCodec::decodeMessage(QByteArrayView bytes, qsizetype valueLimit) const {
  ReadBuffer buffer(bytes);
  buffer.limitValues(valueLimit);
  buffer.spendValues(1);
  ChannelValue value = readValue(buffer);
  buffer.requireEnd();
  return value;
}

// Appends at the buffer's current end, so a caller can put several values, or bytes of its own,
// into one message.
void StandardMessageCodec::writeValue(WriteBuffer& buffer, const ChannelValue& value) const {
  std::visit(ValueWriter(*this, buffer), value.storage());
}

// Starts the depth at 0 and charges nothing for the value itself, unlike decodeMessage.
ChannelValue StandardMessageCodec::readValue(ReadBuffer& buffer) const { return readValue(buffer, 0); }

void StandardMessageCodec::skipValue(ReadBuffer& buffer) const { skipValue(buffer, 0); }

// The type byte must be the last one the caller consumed, because an unknown type is reported at
// the position just before the current one.
ChannelValue StandardMessageCodec::readValueOfType(ReadBuffer& buffer, quint8 type) const {
  return readValueOfType(buffer, type, 0);
}

// Longer forms than needed are accepted: the marker 254 followed by a uint16 of 5 gives 5.
qsizetype StandardMessageCodec::readSize(ReadBuffer& buffer) {
  const quint8 first = buffer.getUint8();
  if (first == twoByteSizeMarker) return buffer.getScalar<quint16>();
  if (first == fourByteSizeMarker) return buffer.getScalar<quint32>();
  return first;
}

QByteArrayView StandardMessageCodec::readUtf8(ReadBuffer& buffer) {
  const QByteArrayView utf8 = buffer.getBytes(readSize(buffer));
  // ASCII is valid UTF-8 as it stands, so such bytes need no decoder.
  if (isAscii(utf8)) return utf8;
  QStringDecoder decoder = utf8Decoder();
  decoder.decode(utf8);
  if (decoder.hasError()) throwInvalidUtf8(buffer, utf8);
  return utf8;
}

qsizetype StandardMessageCodec::readArrayLength(ReadBuffer& buffer, qsizetype elementSize) {
  const qsizetype count = readSize(buffer);
  // The padding is passed over even when the count is 0, since the writer puts it there
  // regardless.
  buffer.alignTo(elementSize);
  return count;
}

ChannelValue StandardMessageCodec::readValue(ReadBuffer& buffer, int depth) const {
  checkDepth(depth);
  return readValueOfType(buffer, buffer.getUint8(), depth);
}

// Moves past one value by its type and size alone. Each case must consume just what
// readValueOfType does for that type, or the next value would be read from the wrong offset.
void StandardMessageCodec::skipValue(ReadBuffer& buffer, int depth) const {
  checkDepth(depth);
  const quint8 type = buffer.getUint8();
  // The enum has a fixed underlying type, so casting an arbitrary byte is defined; one that names
  // no type, such as 5, matches no case and reaches the throw below.
  switch (ValueType(type)) {
    case ValueType::null:
    case ValueType::trueValue:
    case ValueType::falseValue: return;
    case ValueType::int32: buffer.getBytes(sizeof(qint32)); return;
    case ValueType::int64: buffer.getBytes(sizeof(qint64)); return;
    case ValueType::float64: buffer.alignTo(sizeof(double)); buffer.getBytes(sizeof(double)); return;
    case ValueType::string:
    case ValueType::uint8List: buffer.getBytes(readSize(buffer)); return;
    case ValueType::int32List: skipTypedArray(buffer, sizeof(qint32)); return;
    case ValueType::int64List: skipTypedArray(buffer, sizeof(qint64)); return;
    case ValueType::float32List: skipTypedArray(buffer, sizeof(float)); return;
    case ValueType::float64List: skipTypedArray(buffer, sizeof(double)); return;
    // A list has one value per item and a map two; both are entered one level deeper.
    case ValueType::list: skipItems(buffer, 1, depth + 1); return;
    case ValueType::map: skipItems(buffer, 2, depth + 1); return;
  }
  throwUnknownType(type, buffer.position() - 1);
}

// The depth given is already that of the contents. A map of 3 entries is walked as 6 values in a
// row, as keys and values are skipped alike.
void StandardMessageCodec::skipItems(ReadBuffer& buffer, qsizetype valuesPerItem, int depth) const {
  const qsizetype count = readSize(buffer);
  buffer.require(count, valuesPerItem);  // one type byte per value at least
  for (qsizetype i = 0; i < count * valuesPerItem; ++i) skipValue(buffer, depth);
}

ChannelValue StandardMessageCodec::readValueOfType(ReadBuffer& buffer, quint8 type, int depth) const {
  // Taken before a payload is read, while the type byte is still the last one consumed.
  const qsizetype typeOffset = buffer.position() - 1;
  switch (ValueType(type)) {
    case ValueType::null: return {};
    case ValueType::trueValue: return true;
    case ValueType::falseValue: return false;
    case ValueType::int32: return buffer.getScalar<qint32>();
    case ValueType::int64: return buffer.getScalar<qint64>();
    case ValueType::float64: buffer.alignTo(sizeof(double)); return buffer.getScalar<double>();
    case ValueType::string: return getString(buffer);
    // toByteArray() copies, so the value does not depend on the memory of the message.
    case ValueType::uint8List: return buffer.getBytes(readSize(buffer)).toByteArray();
    case ValueType::int32List: return getTypedArray<qint32>(buffer);
    case ValueType::int64List: return getTypedArray<qint64>(buffer);
    case ValueType::float32List: return getTypedArray<float>(buffer);
    case ValueType::float64List: return getTypedArray<double>(buffer);
    case ValueType::list: return readList(buffer, depth + 1);
    case ValueType::map: return readMap(buffer, depth + 1);
  }
  throwUnknownType(type, typeOffset);
}

ChannelList StandardMessageCodec::readList(ReadBuffer& buffer, int depth) const {
  const qsizetype count = readSize(buffer);
  buffer.require(count);  // every item takes at least its type byte
  // Memory is reserved only after the count has passed both checks, so a few bytes that claim a
  // huge list are refused before anything is allocated for it.
  buffer.spendValues(count);
  ChannelList list;
  list.reserve(count);
  for (qsizetype i = 0; i < count; ++i) list.push_back(readValue(buffer, depth));
  return list;
}

// When a key repeats, the last value wins but the entry keeps its first place: a=1, b=2, a=3 gives
// a=3, b=2. Repeated entries are charged to the value limit as well.
ChannelMap StandardMessageCodec::readMap(ReadBuffer& buffer, int depth) const {
  const qsizetype count = readSize(buffer);
  buffer.require(count, 2);  // a key and a value, one type byte each at least
  buffer.spendValues(2 * count);
  std::vector<ChannelMap::Entry> entries;
  entries.reserve(std::size_t(count));
  // Keys are told apart by their encoding, which equal keys share, so that
  // a map of many keys does not compare each with all before it; the few
  // keys of a small map are compared with each other instead.
  QHash<QByteArray, std::size_t> positionOfKey;
  for (qsizetype i = 0; i < count; ++i) {
    ChannelValue key = readValue(buffer, depth);
    ChannelValue value = readValue(buffer, depth);
    // The announced count decides, so one map uses the same method throughout, and positionOfKey
    // stays empty for a small one.
    if (count <= kKeysComparedOneByOne) {
      const auto known = std::find_if(entries.begin(), entries.end(),
                                      [&](const ChannelMap::Entry& entry) { return sameKey(*this, entry.first, key); });
      if (known != entries.end()) {
        known->second = std::move(value);
      } else {
        entries.emplace_back(std::move(key), std::move(value));
      }
      continue;
    }
    const QByteArray encodedKey = encodeMessage(key);
    const auto known = positionOfKey.constFind(encodedKey);
    if (known != positionOfKey.constEnd()) {
      // Entries are only appended or changed in place, so a stored index stays right.
      entries[*known].second = std::move(value);
    } else {
      // The size before the append is the index the new entry will get, so this line must come
      // first.
      positionOfKey.insert(encodedKey, entries.size());
      entries.emplace_back(std::move(key), std::move(value));
    }
  }
  // The loop above has merged repeated keys, which is what lets the entries be passed on as
  // distinct.
  return ChannelMap::fromDistinctEntries(std::move(entries));
}

}  // namespace tk
