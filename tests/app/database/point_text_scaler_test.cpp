/*
 * Holds a scaler that rewrites point lists directly as text against the longer route of parsing,
 * scaling and dumping them. The first test runs two lists of inputs with both fill values for
 * absent coordinates: a usual shape must give the same text as parsedAndDumped, while the listed
 * others must give nullopt and so fall to the parser. The second test pins the exact text written
 * when a coordinate is absent.
 */
#include "database/point_text_scaler.h"

#include "parsed_and_dumped_points.h"

#include <gtest/gtest.h>

namespace {

constexpr double kFactor = tk::test::kMillimetresPerPoint;

TEST(PointTextScaler, WritesWhatTheParserRouteWrites) {
  // The usual shapes, which the quick route takes.
  const std::vector<std::string> usual = {
      R"([{"x":10.0,"y":20.5,"pressure":0.5},{"x":1e-05,"y":123456789.125,"pressure":0.0001}])",
      "[]",
      " [ { \"x\" : 1 ,\n\t\"y\" : -2 } ]\r\n",
      R"([{"x":-0,"y":-0.0,"pressure":-0}])",  // integer zero has no sign, a real one keeps it
      R"([{"x":18446744073709551615,"y":-9223372036854775808,"pressure":18446744073709551615}])",
      R"([{"x":1E+300,"y":5e-324,"pressure":1.50E2}])",
      R"([{"pressure":0.5},{"y":3},{},{"x":null,"y":"text","pressure":null}])",  // missing, null, other types
      R"([{"x":1,"tag":"a b","on":true,"off":false}, 7, 2.50, "keep", null, true])",
      R"([{"x":1.5,"pressure":0.25},{"x":2.5,"pressure":0.25},{"pressure":2.50},{"pressure":0.250}])",
  };
  // Shapes left to the parser, valid or not.
  const std::vector<std::string> others = {
      R"([{"x":1,"x":2}])",  // a repeated key
      R"([{"x":1,"more":{"y":2}}])",
      R"([[{"x":1}]])",
      R"([{"name":"\u00e9"}])",
      "[{\"name\":\"\xc3\xa9\"}]",
      R"({"x":1})",
      R"([{"x":123456789012345678901234567890}])",
      R"([{"x":1e400}])",
      "[{\"x\":1},]",
      "[{\"x\":01}]",
      "[{\"x\":1.}]",
      "[{\"x\":.5}]",
      "[{\"x\":+1}]",
      "[{\"x\":1}] x",
      "[{\"x\":1}",
      "",
      "{oops",
      std::string(600, '[') + std::string(600, ']'),
  };
  for (const std::optional<double> missingAs : {std::optional<double>(0.0), std::optional<double>()}) {
    for (const auto& text : usual) {
      SCOPED_TRACE(text);
      const auto quick = PointTextScaler::scaled(text, kFactor, missingAs);
      // Stops here on nullopt, because the next line dereferences the optional.
      ASSERT_TRUE(quick.has_value());
      EXPECT_EQ(*quick, tk::test::parsedAndDumped(text, missingAs));
    }
    for (const auto& text : others) {
      SCOPED_TRACE(text);
      // Some of these texts are valid JSON, such as the repeated key, so nullopt means that the
      // parser has to decide, not that the text is broken.
      EXPECT_FALSE(PointTextScaler::scaled(text, kFactor, missingAs).has_value());
    }
  }
}

TEST(PointTextScaler, AddsAMissingCoordinateAfterTheOthersAsTheParserRouteDoes) {
  // The factor is 25.4 / 72, so y becomes 2.0 * 0.35277... = 0.7055555555555555, while pressure
  // stays 0.5.
  EXPECT_EQ(PointTextScaler::scaled(R"([{"pressure":0.5,"y":2.0}])", kFactor, 0.0),
            R"([{"pressure":0.5,"y":0.7055555555555555,"x":0.0}])");
  EXPECT_EQ(PointTextScaler::scaled(R"([{}])", kFactor, 0.0), R"([{"x":0.0,"y":0.0}])");
  EXPECT_EQ(PointTextScaler::scaled(R"([{}])", kFactor, std::nullopt), "[{}]");
}

}  // namespace
