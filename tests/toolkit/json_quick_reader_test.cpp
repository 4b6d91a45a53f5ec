#include "toolkit/json/json_quick_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tk::Json;
using tk::json::QuickReader;

// The value the general parser makes of the text, in the same form: types
// of numbers, key order, and the bytes of every string.
void expectSameAsGeneralParser(const std::string& text) {
  const std::optional<Json> quick = QuickReader::read(text);
  ASSERT_TRUE(quick.has_value()) << text;
  const Json general = Json::parse(text);
  EXPECT_TRUE(tk::json::sameForm(*quick, general)) << text << "\n" << quick->dump() << "\n" << general.dump();
  EXPECT_EQ(quick->dump(), general.dump()) << text;
}

TEST(JsonQuickReader, ReadsWhatTheGeneralParserReads) {
  const std::string cases[] = {
      R"({"id":"stroke-1","pageNumber":3,"width":73.0,"opacity":255,"gone":null,"on":true,"off":false})",
      R"([1,-1,0,-0,1.5,-2.25e3,1E2,1e-7,18446744073709551615,-9223372036854775808])",
      // Beyond 64 bits an integer is a real, as the general parser reads it.
      R"([18446744073709551616,-9223372036854775809,123456789012345678901234567890])",
      R"({"payloadJson":"{\"points\":\"[{\\\"x\\\":0.5,\\\"y\\\":1.0}]\",\"id\":\"a\"}"})",
      R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u4e2d\u0000\uFFFF"])",
      "[\"学习集 ✓ \xF0\x9F\x98\x80\"]",
      " \t\r\n{ \"a\" : [ ] , \"b\" : { } , \"c\" : [ [ ] , { \"d\" : \"\" } ] } \n",
      // A repeated key keeps its first place and takes the last value.
      R"({"a":1,"b":2,"a":{"x":3}})",
      R"("only a text")",
      "-12",
  };
  for (const std::string& text : cases) expectSameAsGeneralParser(text);
}

TEST(JsonQuickReader, LeavesTheRestToTheGeneralParser) {
  const std::string cases[] = {
      "",
      "   ",
      "{",
      R"({"a":1,})",
      "[1 2]",
      "[01]",
      "[1.]",
      "[-]",
      "[.5]",
      "[1e]",
      "[1e400]",
      "tru",
      "nul",
      R"({"a":1} x)",
      R"({a:1})",
      R"(["\x"])",
      R"(["\u12"])",
      // Surrogates, paired or not.
      R"(["\ud83d\ude00"])",
      R"(["\udc00"])",
      "[\"tab\there\"]",
      "[\"\xC0\xAF\"]",
      "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[\"\xE4\xB8\"]",
      "\xEF\xBB\xBF[1]",
      "\"open",
  };
  for (const std::string& text : cases) EXPECT_FALSE(QuickReader::read(text).has_value()) << text;
}

TEST(JsonQuickReader, ParseGivesTheSameValueOrErrorWhicheverReaderTakesTheText) {
  EXPECT_EQ(tk::json::parse(std::string_view(R"(["\ud83d\ude00",1])")), Json::parse(R"(["\ud83d\ude00",1])"));
  EXPECT_EQ(tk::json::parse(std::string_view("\xEF\xBB\xBF[1]")), Json::array({1}));
  EXPECT_THROW(tk::json::parse(std::string_view(R"(["\udc00"])")), tk::JsonError);
  EXPECT_THROW(tk::json::parse(std::string_view("[\"\xC0\xAF\"]")), tk::JsonError);
  EXPECT_FALSE(tk::json::tryParse("[01]").has_value());
  EXPECT_EQ(tk::json::tryParse(R"({"a":[1,2.0]})")->dump(), R"({"a":[1,2.0]})");
}

}  // namespace
