/*
 * Checks the binary message format from both sides: values must survive encoding and decoding,
 * selected values must give exact bytes, and damaged or oversized input must end in
 * ChannelCodecError. Most tests walk a table of named cases, with SCOPED_TRACE telling which one
 * failed. The later tests cut, randomise or deeply nest messages, repeat map keys and bound the
 * number of values. Expected bytes are written as hex text, so a change of format shows up here
 * even if encoder and decoder still agree with each other.
 */
#include "toolkit/channel/standard_message_codec.h"

#include "toolkit/channel/channel_codec_error.h"
#include "toolkit/channel/channel_value_printer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <array>
#include <cmath>
#include <limits>

namespace {

using tk::ChannelList;
using tk::ChannelMap;
using tk::ChannelValue;

const tk::StandardMessageCodec codec;

// fromHex skips characters that are no hex digits, so the spaces in the tables only group the
// bytes for the reader.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

QByteArray allByteValues() {
  QByteArray bytes;
  for (int value = 0; value < 256; ++value) bytes.append(char(value));
  return bytes;
}

// The round brackets matter: braces would build a list of two items, the number count and a null.
ChannelList nulls(int count) { return ChannelList(count, ChannelValue()); }

// The depth counts the innermost empty list: nestedLists(1) is [] and nestedLists(3) is [[[]]]. A
// depth below 1 also gives [].
ChannelValue nestedLists(int depth) {
  ChannelValue value = ChannelList{};
  for (int level = 1; level < depth; ++level) value = ChannelList{value};
  return value;
}

struct RoundTrip {
  const char* name;
  ChannelValue value;
};

TEST(StandardMessageCodec, RoundTripsEveryKindAndEdgeValue) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double infinity = std::numeric_limits<double>::infinity();
  constexpr qint32 int32Min = std::numeric_limits<qint32>::min();
  constexpr qint32 int32Max = std::numeric_limits<qint32>::max();
  constexpr qint64 int64Min = std::numeric_limits<qint64>::min();
  constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
  // Many cases sit on either side of a switch in the format: integers just inside and outside 32
  // bits, and sizes 253/254 and 65535/65536, where the size field gets longer. Keep both sides of
  // each pair when changing the table.
  const RoundTrip cases[] = {
      {"null", {}},
      {"true", true},
      {"false", false},
      {"zero", 0},
      {"minus one", -1},
      {"int32 min", int32Min},
      {"int32 max", int32Max},
      {"just above int32", qint64(int32Max) + 1},
      {"just below int32", qint64(int32Min) - 1},
      {"int64 min", int64Min},
      {"int64 max", int64Max},
      {"double", 1.5},
      {"zero double", 0.0},
      {"negative zero", -0.0},
      {"NaN", nan},
      {"infinity", infinity},
      {"negative infinity", -infinity},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min()},
      {"largest double", std::numeric_limits<double>::max()},
      {"empty string", QString()},
      {"ASCII", "hideApp"},
      {"Chinese", "未发现 Windows 墨迹识别器，请安装手写语言功能。"},
      {"emoji and modifiers", "✍🏽 🖊️ 👩‍👩‍👧"},
      {"leading U+FEFF", QStringLiteral("\uFEFFtext")},
      {"embedded NUL", QString::fromUtf8("a\0b", 3)},
      {"string of 253 bytes", QString(253, 'x')},
      {"string of 254 bytes", QString(254, 'x')},
      {"string of 65535 bytes", QString(65535, 'x')},
      {"string of 65536 bytes", QString(65536, 'x')},
      {"empty bytes", QByteArray()},
      {"every byte value", allByteValues()},
      {"65536 bytes", QByteArray(65536, '\xff')},
      {"empty int32 array", std::vector<qint32>{}},
      {"int32 array", std::vector<qint32>{int32Min, 0, int32Max}},
      {"int64 array", std::vector<qint64>{int64Min, 1, int64Max}},
      {"int64 array of small values", std::vector<qint64>{1, 2}},
      {"float32 array", std::vector<float>{float(nan), -0.0f, float(infinity), 0.1f}},
      {"float64 array", std::vector<double>{nan, -0.0, infinity, 0.1}},
      {"empty list", ChannelList{}},
      {"list of 254 nulls", nulls(254)},
      {"list of 65536 nulls", nulls(65536)},
      {"empty map", ChannelMap{}},
      {"map in insertion order", ChannelMap{{"z", 1}, {"a", 2}, {"m", 3}}},
      {"map with non-string keys", ChannelMap{{1, "one"}, {ChannelValue(), true}, {ChannelList{1, 2}, 2.0}}},
      {"nested maps",
       ChannelMap{{"strokes", ChannelList{ChannelMap{{"points", ChannelList{ChannelMap{{"x", 1.0}, {"y", 2}}}}}}},
                  {"writingArea", ChannelMap{{"width", 300.0}, {"height", 120.5}}}}},
      {"arrays after odd offsets",
       ChannelList{true, std::vector<qint32>{7}, "abc", std::vector<double>{2.5}, QByteArray("\x01", 1),
                   std::vector<qint64>{int64Max}, 0.25}},
      {"deep nesting", nestedLists(200)},
  };
  for (const RoundTrip& item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(codec.decodeMessage(codec.encodeMessage(item.value)), item.value);
  }
}

struct Layout {
  const char* name;
  ChannelValue value;
  const char* bytes;
};

// Padding is counted from the start of the message, not from the value. In the float64 case the
// list type, its size, true, the array type and its count fill offsets 0 to 4, so three zero bytes
// follow and the double starts at 8. A lone int32 array has its count at offset 1 and needs two
// zero bytes to reach 4. Numbers are little-endian.
TEST(StandardMessageCodec, WritesTheStandardLayout) {
  const Layout cases[] = {
      {"small int64 as int32", qint64(5), "03 05000000"},
      {"int64 beyond int32", qint64(1) << 31, "04 0000008000000000"},
      {"negative int32", -2, "03 feffffff"},
      {"double aligned to 8", 1.0, "06 00000000000000 000000000000f03f"},
      {"UTF-8 text", "学", "07 03 e5ada6"},
      {"int32 array aligned to 4", std::vector<qint32>{1, 2}, "09 02 0000 01000000 02000000"},
      {"float32 array aligned to 4", std::vector<float>{1.0f}, "0e 01 0000 0000803f"},
      {"float64 array after an odd offset", ChannelList{true, std::vector<double>{1.0}},
       "0c 02 01 0b 01 000000 000000000000f03f"},
      {"int64 array after an odd offset", ChannelList{std::vector<qint64>{-1}}, "0c 01 0a 01 00000000 ffffffffffffffff"},
      {"map in insertion order", ChannelMap{{"b", 1}, {"a", true}}, "0d 02 07 01 62 03 01000000 07 01 61 01"},
  };
  for (const Layout& item : cases) {
    SCOPED_TRACE(item.name);
    // Comparing hex text instead of raw bytes makes a failure readable, and passing the expected
    // text through hex() evens out its spacing.
    EXPECT_EQ(codec.encodeMessage(item.value).toHex(' '), hex(item.bytes).toHex(' '));
  }
}

struct SizeForm {
  int size;
  const char* header;
};

// Sizes up to 253 take one byte. The bytes fe and ff announce a two-byte and a four-byte size, so
// 254, which is fe itself, has to be written as fe fe00. 65535 still fits in two bytes, and 65536
// becomes ff 00000100.
TEST(StandardMessageCodec, WritesSizesInTheCompactForm) {
  const SizeForm cases[] = {
      {253, "0c fd"},
      {254, "0c fe fe00"},
      {65535, "0c fe ffff"},
      {65536, "0c ff 00000100"},
  };
  for (const SizeForm& item : cases) {
    SCOPED_TRACE(item.size);
    // The body of a list of nulls is one 00 byte per item.
    EXPECT_EQ(codec.encodeMessage(nulls(item.size)), hex(item.header) + QByteArray(item.size, '\0'));
  }
}

struct Malformed {
  const char* name;
  const char* bytes;
};

// A claimed size has to be checked against the bytes that are left before it is used. The int32
// array claims 2147483647 items, or 8589934588 bytes, with one item present; multiplied in 32 bits
// that length would wrap to -4 and could slip past a careless comparison.
TEST(StandardMessageCodec, RefusesMalformedInput) {
  // The three text cases are different faults: c3 wants a continuation byte and 28 is none, eda080
  // spells the surrogate U+D800, and c080 is NUL written in two bytes instead of one.
  const Malformed cases[] = {
      {"nothing", ""},
      {"truncated int32", "03 0102"},
      {"truncated int64", "04 01020304"},
      {"double without its padding", "06 0000"},
      {"string shorter than its size", "07 05 6162"},
      {"truncated uint16 size", "07 fe 01"},
      {"truncated uint32 size", "07 ff 0000"},
      {"bytes claiming 4 GiB", "08 ff ffffffff 00"},
      {"int32 array claiming more than is left", "09 ff ffffff7f 0000 01000000"},
      {"int64 array without its padding", "0a 01 00"},
      {"list claiming 4 G items", "0c ff ffffffff 00"},
      {"list with a missing item", "0c 02 00"},
      {"map with a missing value", "0d 02 00 00 00"},
      {"map claiming 4 G entries", "0d ff ffffffff 0000"},
      {"big integer type", "05 01 31"},
      {"float32 array without its padding", "0e 01 00"},
      {"unknown type", "ff"},
      {"stray byte after null", "00 00"},
      {"stray bytes after a list", "0c 00 01 02"},
      {"invalid UTF-8", "07 02 c328"},
      {"UTF-8 of a surrogate", "07 03 eda080"},
      {"overlong UTF-8", "07 02 c080"},
  };
  for (const Malformed& item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_THROW(codec.decodeMessage(hex(item.bytes)), tk::ChannelCodecError);
  }
}

TEST(StandardMessageCodec, ErrorsSayWhatIsWrong) {
  EXPECT_THAT([] { codec.decodeMessage(hex("07 05 6162")); },
              testing::ThrowsMessage<tk::ChannelCodecError>(testing::HasSubstr("truncated")));
  EXPECT_THAT([] { codec.decodeMessage(hex("00 00")); },
              testing::ThrowsMessage<tk::ChannelCodecError>(testing::HasSubstr("stray")));
  // The list type is at offset 0 and its count at offset 1, so the bad type byte 99, decimal 153,
  // is at offset 2.
  EXPECT_THAT([] { codec.decodeMessage(hex("0c 01 99")); },
              testing::ThrowsMessage<tk::ChannelCodecError>(testing::HasSubstr("unknown value type 153 at offset 2")));
}

// Cutting at every length puts the end inside each sort of field in turn: type bytes, sizes,
// padding and payloads. The map's entry count comes first, so a shortened message always lacks
// something it promised. The 300-byte items use the two-byte size, which lets a cut fall between
// its halves too.
TEST(StandardMessageCodec, EveryProperPrefixOfAMessageIsRefused) {
  const QByteArray message = codec.encodeMessage(ChannelMap{
      {"candidates", ChannelList{ChannelMap{{"text", "中文"}, {"score", {}}, {"rank", 0}}}},
      {"points", std::vector<double>{1.0, 2.0}},
      {"ids", std::vector<qint64>{qint64(1) << 40}},
      {"flags", std::vector<qint32>{1}},
      {"png", QByteArray(300, 'p')},
      {"scale", 1.25},
      {"long", QString(300, 'x')},
  });
  for (qsizetype length = 0; length < message.size(); ++length) {
    ASSERT_THROW(codec.decodeMessage(QByteArrayView(message).first(length)), tk::ChannelCodecError) << length;
  }
}

TEST(StandardMessageCodec, RandomBytesDecodeOrRaiseButNeverCrash) {
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  QRandomGenerator random(20240611);
  for (int round = 0; round < 20000; ++round) {
    // bounded() leaves out its upper limit, so the lengths run from 1 to 23 and bytes[0] below
    // always exists.
    QByteArray bytes(random.bounded(1, 24), '\0');
    for (char& byte : bytes) byte = char(random.bounded(256));
    // Favour the container and size bytes, where a bad length would hurt.
    bytes[0] = char(std::array{0x07, 0x08, 0x09, 0x0c, 0x0d}[random.bounded(5)]);
    // Decoding to some value and raising ChannelCodecError are both fine. An exception of another
    // type is not caught here and fails the test.
    try {
      codec.decodeMessage(bytes);
    } catch (const tk::ChannelCodecError&) {
    }
  }
}

// Each 0c 01 pair opens a list of one item and the last byte is a null, so only the depth of this
// message is wrong. A decoder that recursed without a limit would need 100000 levels of stack for
// about 200 kB of input. The limit must still let through the 200 levels of the round-trip test.
TEST(StandardMessageCodec, RefusesHostileNestingInsteadOfOverflowingTheStack) {
  QByteArray bytes;
  for (int level = 0; level < 100000; ++level) bytes.append("\x0c\x01", 2);
  bytes.append('\0');
  EXPECT_THROW(codec.decodeMessage(bytes), tk::ChannelCodecError);
}

}  // namespace

// The bytes are written by hand because a ChannelMap merges equal keys and so cannot be encoded
// with duplicates. The type byte of 1.5 is at offset 42, so five zero bytes bring its payload to
// offset 48; changing an earlier entry may change that padding.
TEST(StandardMessageCodec, AKeyGivenTwiceKeepsItsFirstPlaceAndItsLastValue) {
  // {"a": 1, 2: 2, "a": 3, 2 written as int64: 4, 1.5: 5}
  const QByteArray bytes = hex("0d05" "070161" "0301000000" "0302000000" "0302000000" "070161" "0303000000"
                               "040200000000000000" "0304000000" "060000000000000000000000f83f0305000000");
  const ChannelMap expected{{"a", 3}, {2, 4}, {1.5, 5}};
  EXPECT_EQ(codec.decodeMessage(bytes), ChannelValue(expected));
}

// A map of a few keys compares them one by one, a larger one its keys'
// encodings: either way the text "2" is not the number 2, which is the same
// key however wide it was written.
TEST(StandardMessageCodec, KeysGivenTwiceMeetInMapsOfFewAndOfManyKeys) {
  // Gives three distinct keys in the first round and 23 in the second, one for each way of
  // comparing.
  for (const int others : {0, 20}) {
    SCOPED_TRACE(others);
    // Joining separately encoded pieces works only for values without padding, such as these
    // strings and 32-bit integers. A double would be padded for its place in its own small message
    // and be wrong in the joined one.
    const auto entry = [](const ChannelValue& key, const ChannelValue& value) {
      return codec.encodeMessage(key) + codec.encodeMessage(value);
    };
    QByteArray entries = entry("a", 1) + entry(2, 2) + entry("2", 6);
    std::vector<ChannelMap::Entry> expected{{"a", 3}, {2, 4}, {"2", 6}};
    for (int i = 0; i < others; ++i) {
      entries += entry(QStringLiteral("k%1").arg(i), i);
      expected.emplace_back(QStringLiteral("k%1").arg(i), i);
    }
    // The key is spelled out in hex because encodeMessage would write a 64-bit 2 in the int32
    // form. Here it has to meet the earlier int32 key 2 and replace its value.
    entries += entry("a", 3) + hex("040200000000000000") + codec.encodeMessage(4);
    // Counts the entries as written, not the distinct keys: three at the start, the others and two
    // repeats. That is 5 or 25, which fits the one-byte size.
    const QByteArray bytes = hex("0d") + char(5 + others) + entries;
    EXPECT_EQ(codec.decodeMessage(bytes), ChannelValue(ChannelMap::fromDistinctEntries(std::move(expected))));
  }
}

TEST(StandardMessageCodec, AReaderMayBoundTheValuesItTakes) {
  const QByteArray bytes = codec.encodeMessage(ChannelList{nulls(3), ChannelMap{{1, 2}}});
  // The list, its two items, three nulls and a key and a value.
  EXPECT_EQ(codec.decodeMessage(bytes, 8), codec.decodeMessage(bytes));
  // The bound is inclusive: the same eight values pass with 8 and fail with 7.
  EXPECT_THROW(codec.decodeMessage(bytes, 7), tk::ChannelCodecError);
  // This message is well formed and all its nulls are present, so it is the bound alone that
  // refuses it.
  EXPECT_THROW(codec.decodeMessage(codec.encodeMessage(nulls(1000000)), 1000), tk::ChannelCodecError);
}
