/*
 * Checks triangulations by measuring them, without fixing which triangles are chosen. Rings are
 * flat x, y lists; the clipper returns point indices in threes, and the signed areas of those
 * triangles are summed and compared with the area of the ring less its holes. A different but
 * valid cut therefore still passes, while a gap or a reversed triangle shows up.
 */
#include "toolkit/geometry/ear_clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using tk::geometry::EarClipper;

// Start and end count points, not coordinates. The loop begins with j on the last point, so the
// closing edge is included, and the absolute value makes the result the same for either winding.
double ringArea(const std::vector<double>& c, std::size_t start, std::size_t end) {
  double area = 0;
  for (std::size_t i = start, j = end - 1; i < end; j = i++) area += c[2 * j] * c[2 * i + 1] - c[2 * i] * c[2 * j + 1];
  return std::abs(area) / 2;
}

struct Coverage {
  double area = 0;
  bool allCounterClockwise = true;
};

Coverage coverage(const std::vector<double>& c, const std::vector<std::uint32_t>& triangles) {
  Coverage result;
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const double ax = c[2 * triangles[t]], ay = c[2 * triangles[t] + 1];
    const double bx = c[2 * triangles[t + 1]], by = c[2 * triangles[t + 1] + 1];
    const double cx = c[2 * triangles[t + 2]], cy = c[2 * triangles[t + 2] + 1];
    const double doubled = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    result.area += doubled / 2;
    // Triangles of zero area are tolerated; only a clockwise one clears the flag, and it also
    // lowers the summed area.
    if (doubled < 0) result.allCounterClockwise = false;
  }
  return result;
}

void append(std::vector<double>& c, const std::vector<double>& ring) { c.insert(c.end(), ring.begin(), ring.end()); }

std::vector<double> circle(double cx, double cy, double r, int n, bool clockwise) {
  std::vector<double> ring;
  for (int i = 0; i < n; ++i) {
    const double a = (clockwise ? -1 : 1) * 2 * std::numbers::pi * i / n;
    ring.push_back(cx + r * std::cos(a));
    ring.push_back(cy + r * std::sin(a));
  }
  return ring;
}

TEST(EarClipper, SquareGivesTwoTrianglesEitherWayRound) {
  for (const std::vector<double>& square :
       {std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1}, std::vector<double>{0, 0, 0, 1, 1, 1, 1, 0}}) {
    const auto triangles = EarClipper::triangulate(square);
    ASSERT_EQ(triangles.size(), 6u);
    const Coverage covered = coverage(square, triangles);
    EXPECT_DOUBLE_EQ(covered.area, 1.0);
    EXPECT_TRUE(covered.allCounterClockwise);
  }
}

TEST(EarClipper, DegenerateRingsGiveNothing) {
  EXPECT_TRUE(EarClipper::triangulate(std::vector<double>{}).empty());
  EXPECT_TRUE(EarClipper::triangulate(std::vector<double>{0, 0, 1, 1}).empty());
  EXPECT_TRUE(EarClipper::triangulate(std::vector<double>{0, 0, 1, 1, 2, 2}).empty());
  EXPECT_TRUE(EarClipper::triangulate(std::vector<double>{3, 3, 3, 3, 3, 3, 3, 3}).empty());
}

TEST(EarClipper, HolesAreLeftUncovered) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> holes;
  };
  // The last hole shares the stretch from y = 4 to 6 with the outer ring's left side. Its area is
  // 3, so 97 must remain covered.
  const std::vector<Case> cases = {
      {"one square hole", {{4, 4, 6, 4, 6, 6, 4, 6}}},
      {"two holes side by side", {{2, 2, 4, 2, 4, 4, 2, 4}, {6, 6, 8, 6, 8, 8, 6, 8}}},
      {"round hole given clockwise", {circle(5, 5, 3, 40, true)}},
      {"hole touching the outer edge", {{0, 4, 3, 5, 0, 6}}},
  };
  const std::vector<double> outer{0, 0, 10, 0, 10, 10, 0, 10};
  for (const Case& c : cases) {
    std::vector<double> coordinates = outer;
    std::vector<std::uint32_t> starts;
    double holeArea = 0;
    for (const auto& hole : c.holes) {
      // The start must be taken before the hole is appended. It is a point index: the outer ring
      // has 8 numbers, so the first hole starts at 4.
      starts.push_back(static_cast<std::uint32_t>(coordinates.size() / 2));
      // The area is measured on the polygon itself: the 40-sided hole covers about 28.16, not the
      // 28.27 of a true circle, far outside the 1e-9 margin.
      holeArea += ringArea(hole, 0, hole.size() / 2);
      append(coordinates, hole);
    }
    const auto triangles = EarClipper::triangulate(coordinates, starts);
    const Coverage covered = coverage(coordinates, triangles);
    EXPECT_NEAR(covered.area, 100 - holeArea, 1e-9) << c.name;
    EXPECT_TRUE(covered.allCounterClockwise) << c.name;
  }
}

TEST(EarClipper, LongConcaveRingsAreCoveredExactly) {
  // A star of 400 points takes the z-ordered path.
  std::vector<double> star;
  const int n = 400;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    // Alternating radii make every second point a reflex corner, which cannot be cut off as an ear
    // at first.
    const double r = i % 2 ? 40 : 100;
    star.push_back(1e6 + r * std::cos(a));
    star.push_back(-3e5 + r * std::sin(a));
  }
  const auto triangles = EarClipper::triangulate(star);
  EXPECT_EQ(triangles.size(), static_cast<std::size_t>((n - 2) * 3));
  // Far from the origin the products reach about 3e11, where neighbouring doubles lie 6e-5 apart,
  // so the margin is relative: about 0.013 on an area of about 12,566.
  EXPECT_NEAR(coverage(star, triangles).area, ringArea(star, 0, n), 1e-6 * ringArea(star, 0, n));
}

}  // namespace
