/*
 * Checks the JSON helpers: typed readers that fetch a value by key, parsing and writing with a
 * nesting limit, and a strict comparison of two values. Failures are expected as tk::JsonError
 * whatever their cause, while the try and optional variants return nothing for the cases shown.
 * Several tests build values through Json directly, to get past the helpers' own checks and hand
 * them input they must refuse.
 */
#include "toolkit/json/json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using tk::Json;

TEST(Json, KeepsKeyOrderIntegersAndWritesRealsWithFraction) {
  Json map;
  map["zeta"] = 1;
  map["alpha"] = 24.0;
  map["mid"] = 0.3;
  EXPECT_EQ(map.dump(), R"({"zeta":1,"alpha":24.0,"mid":0.3})");
  const Json back = tk::json::parse(std::string_view(map.dump()));
  EXPECT_TRUE(back["zeta"].is_number_integer());
  EXPECT_TRUE(back["alpha"].is_number_float());
  EXPECT_EQ(back.begin().key(), "zeta");
}

TEST(Json, RealReadersAcceptAnyNumberIntegerReadersDoNot) {
  const Json row = Json::parse(R"({"width":100,"height":2.5,"count":3.0,"name":"x","gone":null})");
  EXPECT_DOUBLE_EQ(tk::json::realAt(row, "width"), 100.0);
  EXPECT_DOUBLE_EQ(tk::json::realAt(row, "height"), 2.5);
  // 3.0 is whole but was written as a real, and the integer reader goes by the stored type, not by
  // the value.
  EXPECT_THROW(tk::json::integerAt(row, "count"), tk::JsonError);
  EXPECT_THROW(tk::json::realAt(row, "name"), tk::JsonError);
  EXPECT_THROW(tk::json::textAt(row, "missing"), tk::JsonError);
  EXPECT_FALSE(tk::json::optionalTextAt(row, "gone").has_value());
  EXPECT_FALSE(tk::json::optionalRealAt(row, "missing").has_value());
}

TEST(Json, FlagIsTrueOnlyForIntegerOne) {
  const Json row = Json::parse(R"({"a":1,"b":0,"c":2,"d":"1","e":1.0})");
  EXPECT_TRUE(tk::json::flagAt(row, "a"));
  // A flag that is absent or has another type reads as false and raises nothing, unlike the
  // switches in the next test.
  for (const char* key : {"b", "c", "d", "e", "missing"}) EXPECT_FALSE(tk::json::flagAt(row, key)) << key;
}

TEST(Json, SwitchesAreJsonBooleansAndAbsentOrNullOnesGiveNothing) {
  const Json row = Json::parse(R"({"on":true,"off":false,"gone":null,"one":1,"text":"true"})");
  EXPECT_EQ(tk::json::optionalBooleanAt(row, "on"), true);
  EXPECT_EQ(tk::json::optionalBooleanAt(row, "off"), false);
  for (const char* key : {"gone", "missing"}) EXPECT_EQ(tk::json::optionalBooleanAt(row, key), std::nullopt) << key;
  // A row's 0/1 is flagAt's; a switch of another type is a broken document.
  for (const char* key : {"one", "text"}) EXPECT_THROW(tk::json::optionalBooleanAt(row, key), tk::JsonError) << key;
  EXPECT_THROW(tk::json::optionalBooleanAt(Json::array({true}), "on"), tk::JsonError);
}

TEST(Json, ParseFailureRaisesJsonErrorAndTryParseGivesNothing) {
  EXPECT_THROW(tk::json::parse(std::string_view("{")), tk::JsonError);
  EXPECT_FALSE(tk::json::tryParse("[1,").has_value());
  EXPECT_EQ(tk::json::tryParse("[1]")->size(), 1u);
}

// Text of the given nesting depth: [[[...]]].
std::string nestedArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Json, EveryBadInputRaisesJsonError) {
  const Json row = Json::parse(R"({"big":18446744073709551615,"name":"x"})");
  // Building the value does not check the bytes; the error appears only when something has to
  // write it out as text.
  Json invalidText = std::string("\xff\xfe");
  // The input fails in different places: 1e999 is beyond the range of a double,
  // 18446744073709551615 is beyond a signed 64-bit integer, and an array has no keys to look up.
  const std::function<void()> cases[] = {
      [] { tk::json::parse(std::string_view("1e999")); },
      [] { tk::json::parse(std::string_view("\"\xff\"")); },
      [&] { tk::json::integerAt(row, "big"); },
      [&] { tk::json::realAt(Json::array(), "width"); },
      [&] { tk::json::dump(invalidText); },
      [&] { tk::json::textForm(Json::array({invalidText})); },
      [&] { tk::json::toInteger(invalidText); },
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_THROW(cases[i](), tk::JsonError) << "case " << i;
  EXPECT_FALSE(tk::json::tryParse("1e999").has_value());
}

TEST(Json, ErrorMessagesShowOnlyTheStartOfAValue) {
  Json huge = Json::array();
  for (int i = 0; i < 10000; ++i) huge.push_back("a long stored text");
  const Json row = {{"list", huge}, {"text", std::string(10000, 'x')}};
  for (const char* key : {"list", "text"}) {
    try {
      tk::json::integerAt(row, key);
      // FAIL returns from the test and does not throw, so the catch below cannot swallow it.
      FAIL() << key;
    } catch (const tk::JsonError& error) {
      // Both values are over 10,000 characters when written out, so the message can stay below 200
      // only if it cuts them.
      EXPECT_LT(std::strlen(error.what()), 200u) << key;
    }
  }
}

TEST(Json, NestingDeeperThanTheLimitIsRefusedWithoutExhaustingTheStack) {
  const std::string withinLimit = nestedArrays(tk::json::maxDepth);
  // The limit itself is still allowed, both for reading and for writing; one level more is refused
  // below.
  EXPECT_EQ(tk::json::dump(tk::json::parse(std::string_view(withinLimit))).toStdString(), withinLimit);

  const std::string hostile = nestedArrays(110000);
  EXPECT_THROW(tk::json::parse(std::string_view(hostile)), tk::JsonError);
  EXPECT_THROW(tk::json::parse(std::string_view(nestedArrays(tk::json::maxDepth + 1))), tk::JsonError);
  EXPECT_FALSE(tk::json::tryParse(hostile).has_value());
  // Json::parse does not apply the limit of tk::json::parse, so this value really is 110000 levels
  // deep and the writers must refuse it themselves.
  const Json deep = Json::parse(hostile);  // as another writer could make it
  EXPECT_THROW(tk::json::dump(deep), tk::JsonError);
  EXPECT_THROW(tk::json::textForm(deep), tk::JsonError);
}

// Brackets inside strings never count, however the strings escape their
// quotes and backslashes.
TEST(Json, NestingIsCountedOutsideStringsOnly) {
  // One bracket more than the limit, so a count that wrongly includes string contents would refuse
  // a text that should parse.
  const std::string brackets(tk::json::maxDepth + 1, '[');
  const std::string closing(tk::json::maxDepth + 1, ']');
  struct Case {
    const char* name;
    std::string text;
    bool parses;
  };
  // The array around each case adds a level: maxDepth nested arrays inside it exceed the limit,
  // maxDepth - 1 just reach it. After two escaped backslashes the next quote really ends the
  // string, so the brackets count; after an escaped backslash and an escaped quote the string is
  // still open. The unclosed string fails for its syntax, not its depth.
  const std::vector<Case> cases = {
      {"brackets in a string", "[\"" + brackets + "\"]", true},
      {"after an escaped quote", "[\"\\\"" + brackets + "\"]", true},
      {"after escaped backslashes", "[\"\\\\\\\\\"," + brackets + closing + "]", false},
      {"after an escaped backslash and quote", "[\"\\\\\\\"" + brackets + "\"]", true},
      {"in an unclosed string", "[\"" + brackets, false},
      {"deep after strings", "[\"a\",\"b\\\"c\"," + nestedArrays(tk::json::maxDepth) + "]", false},
      {"at the limit after strings", "[\"a\",\"b\\\"c\"," + nestedArrays(tk::json::maxDepth - 1) + "]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tk::json::tryParse(c.text).has_value(), c.parses);
  }
}

TEST(Json, SameFormTellsApartNumbersWrittenDifferentlyAndKeyOrders) {
  struct Case {
    const char* name;
    Json a;
    Json b;
    bool same;
  };
  // Equal numbers are not enough: 1, 1.0 and an unsigned 1 are three different forms, and the same
  // keys in another order differ too.
  const std::vector<Case> cases = {
      {"equal nested", Json::parse(R"({"a":[1,{"b":"x"}],"c":0.5})"), Json::parse(R"({"a":[1,{"b":"x"}],"c":0.5})"), true},
      {"integer and real", Json{{"a", 1}}, Json{{"a", 1.0}}, false},
      {"signed and unsigned", Json{{"a", 1}}, Json{{"a", 1u}}, false},
      {"key order", Json::parse(R"({"a":1,"b":2})"), Json::parse(R"({"b":2,"a":1})"), false},
      {"nested value", Json::parse(R"({"a":[1,2]})"), Json::parse(R"({"a":[1,3]})"), false},
      {"array length", Json::parse("[1]"), Json::parse("[1,1]"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tk::json::sameForm(c.a, c.b), c.same);
    // Swapping the sides catches a comparison that walks only the first value: [1] would then
    // match [1,1] one way but not the other.
    EXPECT_EQ(tk::json::sameForm(c.b, c.a), c.same);
  }
}

}  // namespace

