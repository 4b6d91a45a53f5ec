/*
 * Checks the JSON text that stroke points are stored as, in both directions. Writing has to be
 * exact and canonical: doubles come back bit for bit, and points, flat samples and a
 * StrokePointList give the same text. Reading is lenient about layout, key order and absent
 * values, yet throws tk::JsonError for text that isn't a JSON array of point objects.
 */
#include "folira/drawpath/draw_point_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Compares bits because == takes -0.0 for 0.0 and would let a lost sign pass.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(DrawPointText, RandomDoublesSurviveTheTextExactly) {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::vector<DrawPoint> points;
  while (points.size() < 5000) {
    // Random bit patterns reach exponents of every size, which evenly spread values would hardly
    // do. Patterns that are NaN or infinite are dropped below, as those are written as null and
    // can't come back.
    double values[3];
    for (double& value : values) {
      const std::uint64_t pattern = bits(random);
      std::memcpy(&value, &pattern, sizeof value);
    }
    if (std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2])) {
      points.push_back({values[0], values[1], values[2]});
    }
  }
  // A negative zero and a subnormal, which random patterns would rarely hit.
  points.push_back({0.1, -0.0, 1e-320});
  points.push_back({std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(), 20.0});

  const auto decoded = DrawPointText::decode(DrawPointText::encode(points));
  ASSERT_EQ(decoded.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_TRUE(sameBits(decoded[i].x, points[i].x) && sameBits(decoded[i].y, points[i].y) &&
                sameBits(decoded[i].pressure, points[i].pressure))
        << i;
  }
}

TEST(DrawPointText, WholeNumbersAreWrittenAsRealsAndSamplesGiveTheSameText) {
  const std::vector<DrawPoint> points{{20.0, -3.0, 0.5}, {1.5, 1e21, 1.0}};
  const std::string text = DrawPointText::encode(points);
  EXPECT_EQ(text, R"([{"x":20.0,"y":-3.0,"pressure":0.5},{"x":1.5,"y":1e+21,"pressure":1.0}])");
  // Samples are flat triples of x, y and pressure, so six numbers make two points.
  EXPECT_EQ(DrawPointText::encodeSamples(std::vector<double>{20.0, -3.0, 0.5, 1.5, 1e21, 1.0}), text);
  EXPECT_EQ(DrawPointText::encode(*StrokePointList::fromDrawPoints(points)), text);
  EXPECT_EQ(DrawPointText::encode({}), "[]");
}

TEST(DrawPointText, AnyJsonFormOfThePointsIsRead) {
  struct Case {
    const char* text;
    std::vector<DrawPoint> points;
  };
  const Case cases[] = {
      {" [ { \"x\" : 1 , \"y\" : 2 , \"pressure\" : 3 } ] ", {{1, 2, 3}}},
      {R"([{"pressure":0.25,"y":-2E2,"x":0}])", {{0, -200, 0.25}}},
      {R"([{"x":5}])", {{5, 0, 0.5}}},
      {R"([{}])", {{0, 0, 0.5}}},
      {R"([{"\u0078":7,"y":1,"pressure":1}])", {{7, 1, 1}}},
      {R"([{"x":1,"y":2,"pressure":0.5,"t":9}])", {{1, 2, 0.5}}},
      {R"([{"x":null,"y":2}])", {{0, 2, 0.5}}},
      {"[]", {}},
  };
  for (const auto& c : cases) {
    const auto points = DrawPointText::decode(c.text);
    ASSERT_EQ(points.size(), c.points.size()) << c.text;
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i], c.points[i]) << c.text;
    EXPECT_EQ(DrawPointText::decodeList(c.text)->points(), StrokePointList::fromDrawPoints(c.points)->points()) << c.text;
  }
}

TEST(DrawPointText, TextThatHoldsNoPointsIsRefused) {
  // Strict JSON still applies: 01 has a leading zero, and a number in quotes is no number.
  for (const char* text : {"", "[", "{\"x\":1}", "[1]", R"([{"x":"1"}])", R"([{"x":01}])", "[{\"x\":1}] x", "[NaN]"}) {
    EXPECT_THROW(DrawPointText::decode(text), tk::JsonError) << text;
  }
  // Refused without writing the value out, which would go as deep as it.
  for (const std::string& deep : {"[" + std::string(110000, '[') + std::string(110000, ']') + "]",
                                  R"([{"x":)" + std::string(110000, '[') + std::string(110000, ']') + "}]"}) {
    EXPECT_THROW(DrawPointText::decodeList(deep), tk::JsonError);
  }
}

TEST(DrawPointText, PointsWithoutANumberAreWrittenAsNull) {
  const std::string text = DrawPointText::encode(std::vector<DrawPoint>{{NAN, INFINITY, 0.5}});
  EXPECT_EQ(text, R"([{"x":null,"y":null,"pressure":0.5}])");
  EXPECT_EQ(DrawPointText::decode(text).front(), (DrawPoint{0, 0, 0.5}));
}

}  // namespace
