#include "folira/drawpath/outline_contours.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// A square with a square hole turning the other way.
const std::vector<float> kFramePoints{0, 0, 4, 0, 4, 4, 0, 4, 1, 1, 1, 3, 3, 3, 3, 1};

struct NamedOutline {
  const char* name;
  std::vector<float> points;
  std::vector<quint32> ends;
};

TEST(OutlineContours, WellFormedNeedsPairsOfFiniteNumbersAndRisingEnds) {
  struct Case {
    const char* name;
    std::vector<float> points;
    std::vector<quint32> ends;
    bool wellFormed;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"nothing", {}, {}, true},
      {"two contours", kFramePoints, {4, 8}, true},
      {"an odd number of coordinates", {0, 0, 1, 0, 1}, {2}, false},
      {"points after the last end", kFramePoints, {4}, false},
      {"an end beyond the points", kFramePoints, {4, 9}, false},
      {"an empty contour", kFramePoints, {4, 4, 8}, false},
      {"points without a contour", {0, 0, 1, 0, 0, 1}, {}, false},
      {"long steps on the grid", {0, 0, 300.5f, 0, 300.5f, -300.5f}, {3}, true},
      {"long steps past the last end", {0, 0, 300.5f, 0, 300.5f, -300.5f}, {2}, false},
      {"an end beyond long steps", {0, 0, 300.5f, 0, 300.5f, -300.5f}, {4}, false},
      {"a coordinate that is not finite", {0, 0, nan, 0, 0, 1}, {3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutlineContours(c.points, c.ends).isWellFormed(), c.wellFormed);
  }
}

// As a file hands them back: steps that end inside a long step or halfway
// through a point are refused rather than read past their end.
TEST(OutlineContours, KeptNumbersComeBackOnlyWhenWellFormed) {
  constexpr qint16 kLongStep = -32768;
  struct Case {
    const char* name;
    OutlineContours::Kept kept;
    bool wellFormed;
  };
  const Case cases[] = {
      {"short steps", {{0, 0, 4, 0, 0, 4}, {}, {3}}, true},
      {"a long step", {{kLongStep, 0, 1, 0, 4, 0, 0, 4}, {}, {3}}, true},
      {"a long step cut short", {{0, 0, kLongStep, 0}, {}, {1}}, false},
      {"a long step without its halves", {{0, 0, kLongStep}, {}, {1}}, false},
      {"halfway through a point", {{0, 0, 4}, {}, {1}}, false},
      {"floats and steps", {{0, 0}, {1, 1, 2, 2}, {3}}, true},
      {"an end beyond the steps", {{0, 0, 4, 0}, {}, {3}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<OutlineContours> outline = OutlineContours::fromKept(c.kept);
    ASSERT_EQ(outline.has_value(), c.wellFormed);
    if (outline) EXPECT_EQ(*outline->kept(), c.kept);
  }
  EXPECT_EQ(OutlineContours::fromKept({{kLongStep, 0, 1, 0, 4, 0, 0, 4}, {}, {3}})->points(),
            (std::vector<float>{1.f / 65536, 0, 5.f / 65536, 0, 5.f / 65536, 4.f / 65536}));
}

TEST(OutlineContours, ThePathClosesEveryContourAndLeavesHolesOpen) {
  const QPainterPath path = OutlineContours(kFramePoints, {4, 8}).path();
  EXPECT_EQ(path.fillRule(), Qt::WindingFill);
  EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 4, 4));
  EXPECT_TRUE(path.contains(QPointF(0.5, 0.5)));
  EXPECT_FALSE(path.contains(QPointF(2, 2)));
  EXPECT_EQ(path.elementCount(), 10);
}

// Points on the grid of 1/65536 that united outlines are made on take two
// bytes a coordinate, three times that for a step of half a unit or more;
// any others four.
// What a painter lays for the path depends on its elements and on the
// convexity hint that lineTo keeps: both must be those of the path made
// point by point, which drops a point equal to the one before.
TEST(OutlineContours, ThePathIsTheOneMadePointByPoint) {
  const NamedOutline cases[] = {
      {"a frame", kFramePoints, {4, 8}},
      {"a triangle", {1, 1, 9, 2, 4, 8}, {3}},
      {"a frame, then a triangle", {0, 0, 9, 0, 9, 9, 0, 9, 1, 1, 5, 2, 3, 6}, {4, 7}},
      {"repeated points", {0, 0, 0, 0, 6, 0, 6, 0, 6, 6, 0, 6, 0, 6}, {7}},
      {"a contour of one point repeated", {0, 0, 6, 0, 6, 6, 2, 2, 2, 2}, {3, 5}},
      {"off the grid", {0.1f, 0.2f, 7.3f, 0.4f, 5.7f, 6.1f}, {3}},
  };
  for (const NamedOutline& c : cases) {
    QPainterPath expected;
    expected.setFillRule(Qt::WindingFill);
    std::size_t start = 0;
    for (const quint32 end : c.ends) {
      expected.moveTo(c.points[2 * start], c.points[2 * start + 1]);
      for (std::size_t i = start + 1; i < end; ++i) expected.lineTo(c.points[2 * i], c.points[2 * i + 1]);
      expected.closeSubpath();
      start = end;
    }
    const QPainterPath path = OutlineContours(c.points, c.ends).path();
    ASSERT_EQ(path.elementCount(), expected.elementCount()) << c.name;
    for (int i = 0; i < path.elementCount(); ++i) {
      EXPECT_EQ(path.elementAt(i).type, expected.elementAt(i).type) << c.name << " " << i;
      EXPECT_EQ(QPointF(path.elementAt(i)), QPointF(expected.elementAt(i))) << c.name << " " << i;
    }
    const auto laid = [](const QPainterPath& shape) {
      QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.scale(1.1, 1.1);
      painter.fillPath(shape, Qt::black);
      painter.end();
      return image;
    };
    EXPECT_EQ(laid(path), laid(expected)) << c.name;
  }
}

// The joins between contours cancel wherever they run: across holes, over
// other contours and outside, at any scale, mirrored or not.
TEST(OutlineContours, TheJoinedPolygonLaysThePixelsOfThePath) {
  const NamedOutline cases[] = {
      {"a frame", kFramePoints, {4, 8}},
      {"a frame, then a triangle", {0, 0, 9, 0, 9, 9, 0, 9, 1, 1, 5, 2, 3, 6}, {4, 7}},
      {"apart, the second below left", {6, 1, 9, 1, 9, 3, 0.5f, 7, 3, 7, 2, 9.5f}, {3, 6}},
      {"three, the last inside the first", {0, 0, 9, 0, 9, 9, 10, 2, 11, 2, 11, 5, 2, 2, 4, 2, 3, 4}, {3, 6, 9}},
      {"repeated points", {0, 0, 0, 0, 6, 0, 6, 0, 6, 6, 0, 6, 3, 3, 5, 3, 5, 3}, {6, 9}},
      {"a contour of one point repeated", {0, 0, 6, 0, 6, 6, 2, 2, 2, 2}, {3, 5}},
      {"off the grid", {0.1f, 0.2f, 7.3f, 0.4f, 5.7f, 6.1f, 1.3f, 7.9f, 2.7f, 8.1f, 2.2f, 9.3f}, {3, 6}},
  };
  const QTransform placements[] = {QTransform(1.1, 0, 0, 1.1, 0, 0), QTransform(0.37, 0, 0, 0.53, 0.29, 0.71),
                                   QTransform(-1.3, 0, 0, 1.2, 13.4, 0.6)};
  for (const NamedOutline& c : cases) {
    const OutlineContours outline(c.points, c.ends);
    std::vector<QPointF> joined;
    ASSERT_TRUE(outline.joinedPolygonInto(joined)) << c.name;
    for (const QTransform& placed : placements) {
      const auto laid = [&](const std::function<void(QPainter&)>& fill) {
        QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(placed);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        fill(painter);
        painter.end();
        return image;
      };
      EXPECT_EQ(laid([&](QPainter& p) { p.drawPolygon(joined.data(), int(joined.size()), Qt::WindingFill); }),
                laid([&](QPainter& p) { p.fillPath(outline.path(), Qt::black); }))
          << c.name << " at " << placed.m11() << ", " << placed.m22();
    }
  }
  std::vector<QPointF> joined{{1, 1}};
  EXPECT_FALSE(OutlineContours(kFramePoints, {4, 9}).joinedPolygonInto(joined));
  EXPECT_TRUE(joined.empty());
}

TEST(OutlineContours, BytesAreThoseOfItsNumbers) {
  struct Case {
    const char* name;
    std::vector<float> points;
    std::int64_t bytes;
  };
  const Case cases[] = {
      {"short steps on the grid", {0, 0, 0.25f, 0, 0.25f, -0.25f}, 6 * 2 + 4},
      {"a long step on the grid", {0, 0, 0.25f, 0, 0.25f, 300.5f}, 5 * 2 + 6 + 4},
      {"points off the grid", {0, 0, 0.1f, 0, 0.1f, 0.1f}, 6 * 4 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutlineContours(c.points, {3}).bytes(), c.bytes);
  }
}

// However they are kept.
TEST(OutlineContours, PointsComeBackExactlyAsGiven) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<float>> cases = {
      {},
      kFramePoints,
      {-1234.5f + 1 / 65536.f, 7.25f, 90000.75f, -0.5f, 0, 0},
      {0.1f, 0.2f, 1e-9f, 3e30f},
      {0, 0, 1, 0, 1},
      {0, 0, nan, 0},
  };
  for (const std::vector<float>& points : cases) {
    const std::vector<float> back = OutlineContours(points, {}).points();
    ASSERT_EQ(back.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_TRUE(back[i] == points[i] || (std::isnan(back[i]) && std::isnan(points[i]))) << i;
    }
  }
}

// Moved in place, the contours are kept as those made of their points
// moved one by one: on the grid or not, moved off it, to where a step
// needs 32 bits, or beyond the grid's reach.
TEST(OutlineContours, ShiftedContoursAreThoseOfTheirPointsShifted) {
  struct Case {
    const char* name;
    std::vector<float> points;
    QPointF shift;
  };
  const Case cases[] = {
      {"steps moved along the grid", kFramePoints, {3.5, -2.25}},
      {"steps moved off the grid", kFramePoints, {0.1, 1e-7}},
      {"steps rounded far from the origin", {3527.7f, 3600.25f, 3528.1f, 3601, 3529, 3600}, {412.3456789, 250.1}},
      {"steps moved to where they are long", {0, 0, 300.5f, 0, 300.5f, -300.5f}, {40000, -40000}},
      {"steps moved beyond the grid", kFramePoints, {1e12, 0}},
      {"floats moved", {0.1f, 0.2f, 1e-9f, 3e30f, 5, 5}, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> moved = c.points;
    for (std::size_t i = 0; i + 1 < moved.size(); i += 2) {
      moved[i] = static_cast<float>(double(moved[i]) + c.shift.x());
      moved[i + 1] = static_cast<float>(double(moved[i + 1]) + c.shift.y());
    }
    const std::vector<quint32> ends{std::uint32_t(c.points.size() / 2)};
    const OutlineContours shifted = OutlineContours(c.points, ends).shifted(c.shift);
    const OutlineContours expected(moved, ends);
    EXPECT_EQ(shifted, expected);
    EXPECT_EQ(shifted.points(), moved);
    EXPECT_EQ(shifted.isWellFormed(), expected.isWellFormed());
    // What is filled of them is what is filled of the points moved.
    std::vector<QPointF> shiftedPoints, expectedPoints;
    shifted.pointsInto(shiftedPoints);
    expected.pointsInto(expectedPoints);
    EXPECT_EQ(shiftedPoints, expectedPoints);
    EXPECT_EQ(shifted.path(), expected.path());
    // A second move rounds the points moved by the first.
    std::vector<float> movedTwice = moved;
    for (std::size_t i = 0; i + 1 < movedTwice.size(); i += 2) {
      movedTwice[i] = static_cast<float>(double(movedTwice[i]) + c.shift.y());
      movedTwice[i + 1] = static_cast<float>(double(movedTwice[i + 1]) + c.shift.x());
    }
    const QPointF back(c.shift.y(), c.shift.x());
    EXPECT_EQ(shifted.shifted(back).points(), movedTwice);
    EXPECT_EQ(shifted.shifted(back), OutlineContours(movedTwice, ends));
  }
}

// Contours of several parts moved keep their parts: the polygon that joins
// them and the path are those of the points moved.
TEST(OutlineContours, ShiftedContoursJoinAsThoseOfTheirPointsShifted) {
  const QPointF shift(412.3456789, -250.1);
  const OutlineContours frame(kFramePoints, {4, 8});
  std::vector<float> moved = kFramePoints;
  for (std::size_t i = 0; i + 1 < moved.size(); i += 2) {
    moved[i] = static_cast<float>(double(moved[i]) + shift.x());
    moved[i + 1] = static_cast<float>(double(moved[i + 1]) + shift.y());
  }
  const OutlineContours expected(moved, {4, 8});
  std::vector<QPointF> joined, expectedJoined;
  ASSERT_TRUE(frame.shifted(shift).joinedPolygonInto(joined));
  ASSERT_TRUE(expected.joinedPolygonInto(expectedJoined));
  EXPECT_EQ(joined, expectedJoined);
  EXPECT_EQ(frame.shifted(shift).path(), expected.path());
  EXPECT_EQ(*frame.shifted(shift).kept(), *expected.kept());
}

}  // namespace
