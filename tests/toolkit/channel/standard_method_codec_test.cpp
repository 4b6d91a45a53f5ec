/*
 * Checks how method calls and their replies are laid out on top of the message codec. A call is a
 * name followed by its arguments; a reply is an envelope whose first byte tells success from
 * error. Decoding a success envelope returns the result, while decoding an error envelope throws
 * the PlatformException it carries. Bytes that fit neither form raise ChannelCodecError, so a
 * caller can tell a failed method from a broken reply.
 */
#include "toolkit/channel/standard_method_codec.h"

#include "toolkit/channel/channel_codec_error.h"
#include "toolkit/channel/channel_value_printer.h"
#include "toolkit/channel/platform_exception.h"

#include <gtest/gtest.h>

namespace {

using tk::ChannelList;
using tk::ChannelMap;
using tk::ChannelValue;

const tk::StandardMethodCodec methodCodec;

QByteArray methodHex(const char* text) { return QByteArray::fromHex(text); }

// Turns the exception an error envelope raises into a return value. A success envelope ends in
// logic_error, and a ChannelCodecError passes through unchanged.
tk::PlatformException decodedError(const QByteArray& envelope) {
  try {
    methodCodec.decodeEnvelope(envelope);
  } catch (const tk::PlatformException& error) {
    return error;
  }
  throw std::logic_error("the envelope held no error");
}

TEST(StandardMethodCodec, MethodCallIsTheNameThenTheArguments) {
  const tk::MethodCall call{"captureRegion", ChannelMap{{"hideApp", true}}};
  const QByteArray bytes = methodCodec.encodeMethodCall(call);
  // The byte 0d appears in two roles: first as the length of the 13-letter method name, then as
  // the map type, followed by its count of 1. The 07 07 after it is a string of seven bytes,
  // hideApp, and the final 01 is true.
  EXPECT_EQ(bytes.toHex(' '), methodHex("07 0d 6361707475726552656769 6f6e 0d 01 07 07 68696465417070 01").toHex(' '));
  EXPECT_EQ(methodCodec.decodeMethodCall(bytes), call);
  EXPECT_EQ(methodCodec.decodeMethodCall(methodCodec.encodeMethodCall({"deactivate", {}})).arguments, ChannelValue());
}

TEST(StandardMethodCodec, RefusesMalformedMethodCalls) {
  // In order: no bytes, an int32 as the name, a name without arguments, and a stray byte after
  // null arguments. A call without arguments must still write the null.
  for (const char* bytes : {"", "03 01000000 00", "07 01 61", "07 01 61 00 00"}) {
    SCOPED_TRACE(bytes);
    EXPECT_THROW(methodCodec.decodeMethodCall(methodHex(bytes)), tk::ChannelCodecError);
  }
}

TEST(StandardMethodCodec, SuccessEnvelopeCarriesTheResult) {
  const ChannelValue result = ChannelMap{{"supported", true}, {"recognizers", ChannelList{"Microsoft 中文(简体) 手写识别器"}}};
  const QByteArray envelope = methodCodec.encodeSuccessEnvelope(result);
  EXPECT_EQ(envelope.at(0), '\0');
  EXPECT_EQ(methodCodec.decodeEnvelope(envelope), result);
  // The first 00 marks success and the second is the null result; the marker alone is refused
  // below.
  EXPECT_EQ(methodCodec.decodeEnvelope(methodHex("00 00")), ChannelValue());
}

TEST(StandardMethodCodec, ErrorEnvelopeIsRaisedWithCodeMessageAndDetails) {
  const QByteArray envelope =
      methodCodec.encodeErrorEnvelope("invalid_input", QStringLiteral("strokes must not be empty"), ChannelList{1, "x"});
  EXPECT_EQ(envelope.at(0), '\1');
  const tk::PlatformException error = decodedError(envelope);
  EXPECT_EQ(error.code(), "invalid_input");
  EXPECT_EQ(error.message(), QStringLiteral("strokes must not be empty"));
  EXPECT_EQ(error.details(), ChannelValue(ChannelList{1, "x"}));
  EXPECT_STREQ(error.what(), "PlatformException(invalid_input, strokes must not be empty)");

  // A missing message travels as null and comes back as nullopt, not as an empty string.
  const tk::PlatformException bare = decodedError(methodCodec.encodeErrorEnvelope("cursor_load_failed", std::nullopt, {}));
  EXPECT_EQ(bare.message(), std::nullopt);
  EXPECT_TRUE(bare.details().isNull());
}

TEST(StandardMethodCodec, RefusesMalformedEnvelopes) {
  const char* cases[] = {
      "",                              // nothing
      "02 00",                         // unknown envelope
      "00",                            // success without a result
      "00 00 00",                      // stray byte after the result
      "01 03 01000000 00 00",          // code is no string
      "01 07 01 61 03 01000000 00",    // message is neither string nor null
      "01 07 01 61 00",                // details missing
      "01 07 01 61 00 00 00",          // stray byte after the details
  };
  for (const char* bytes : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_THROW(methodCodec.decodeEnvelope(methodHex(bytes)), tk::ChannelCodecError);
  }
}

}  // namespace
