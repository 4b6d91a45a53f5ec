#include "toolkit/json/json.h"

#include <gtest/gtest.h>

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
  EXPECT_THROW(tk::json::integerAt(row, "count"), tk::JsonError);
  EXPECT_THROW(tk::json::realAt(row, "name"), tk::JsonError);
  EXPECT_THROW(tk::json::textAt(row, "missing"), tk::JsonError);
  EXPECT_FALSE(tk::json::optionalTextAt(row, "gone").has_value());
  EXPECT_FALSE(tk::json::optionalRealAt(row, "missing").has_value());
}

TEST(Json, FlagIsTrueOnlyForIntegerOne) {
  const Json row = Json::parse(R"({"a":1,"b":0,"c":2,"d":"1","e":1.0})");
  EXPECT_TRUE(tk::json::flagAt(row, "a"));
  for (const char* key : {"b", "c", "d", "e", "missing"}) EXPECT_FALSE(tk::json::flagAt(row, key)) << key;
}

TEST(Json, ParseFailureRaisesJsonErrorAndTryParseGivesNothing) {
  EXPECT_THROW(tk::json::parse(std::string_view("{")), tk::JsonError);
  EXPECT_FALSE(tk::json::tryParse("[1,").has_value());
  EXPECT_EQ(tk::json::tryParse("[1]")->size(), 1u);
}

}  // namespace
