/*
 * Paints laser pointer traces onto a small black image and checks the pixels that come out, along
 * with the fade over time and the overlay painter's mapping of points. The helpers build the
 * canvas and the traces, and a test either samples single pixels or compares whole images, so two
 * inputs count as equal when they paint alike. The overlay test takes the same traces through a
 * painter class whose mapper turns a point into a canvas point or into nothing.
 */
#include "utils/laser_pointer_overlay_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// A new QImage holds uninitialised pixels; the fill is what makes two blanks, and whatever is
// painted on them, comparable with ==.
QImage blank() {
  QImage image(120, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  return image;
}

QImage paint(const std::vector<LaserPointerTrace>& traces, double opacity) {
  QImage image = blank();
  QPainter canvas(&image);
  LaserPointerPaintHelper::paintTraces(canvas, traces, opacity);
  return image;
}

void expectWhite(const QColor& colour) {
  EXPECT_GE(colour.red(), 250);
  EXPECT_GE(colour.green(), 250);
  EXPECT_GE(colour.blue(), 250);
}

LaserPointerTrace trace(std::vector<QPointF> points, LaserPointerMode mode = LaserPointerMode::line, double width = 4) {
  return {std::move(points), QColor(255, 0, 0), width, mode};
}

TEST(LaserPointerPaintHelper, FadesAfterATenthOfTheLifetime) {
  // The fade runs from 1 down to 0.2 and then drops straight to 0. With a lifetime of 2000 the
  // first 200 stay at 1; at 1100 half of the remaining 1800 has passed, which gives 1 - 0.8 × 0.5
  // = 0.6. A negative elapsed time counts as the start, and a lifetime of 0 gives 0 at once.
  const struct {
    int lifetime;
    int elapsed;
    double opacity;
  } rows[] = {{2000, 0, 1},    {2000, 100, 1},  {2000, 200, 1}, {2000, 1100, 0.6}, {2000, 1999, 0.2004},
              {2000, 2000, 0}, {2000, 5000, 0}, {2000, -50, 1}, {0, 0, 0},         {0, 500, 0}};
  for (const auto& row : rows) {
    EXPECT_NEAR(LaserPointerPaintHelper::opacityForElapsed(row.lifetime, row.elapsed), row.opacity, 1e-4)
        << row.lifetime << " " << row.elapsed;
  }
}

TEST(LaserPointerPaintHelper, ALineGlowsRedAroundAWhiteCentre) {
  // y = 30.5 is the middle of pixel row 30, so the white core covers that row evenly. Row 33 lies
  // 3 pixels off, beyond half the width of 4, and shows only the glow.
  const QImage image = paint({trace({{10, 30.5}, {60, 30.5}, {110, 30.5}})}, 1);
  expectWhite(image.pixelColor(60, 30));
  const QColor glow = image.pixelColor(60, 33);
  EXPECT_GT(glow.red(), 40);
  EXPECT_LT(glow.green(), glow.red());
  EXPECT_EQ(image.pixelColor(60, 50), QColor(Qt::black));
}

TEST(LaserPointerPaintHelper, DotsUseTheLastPointAndSinglePointLinesAreDots) {
  const QImage dot = paint({trace({{20.5, 30.5}, {90.5, 30.5}}, LaserPointerMode::dot)}, 1);
  expectWhite(dot.pixelColor(90, 30));
  EXPECT_EQ(dot.pixelColor(20, 30), QColor(Qt::black));
  EXPECT_EQ(paint({trace({{90, 30}})}, 1), paint({trace({{90, 30}}, LaserPointerMode::dot)}, 1));
}

TEST(LaserPointerPaintHelper, InvalidWidthsPaintAsTheSmallestWidth) {
  // 0.25 is the floor the widths below are compared with: 0 and NaN must give exactly its pixels.
  const QImage smallest = paint({trace({{10, 30}, {110, 30}}, LaserPointerMode::line, 0.25)}, 1);
  EXPECT_EQ(paint({trace({{10, 30}, {110, 30}}, LaserPointerMode::line, 0)}, 1), smallest);
  EXPECT_EQ(paint({trace({{10, 30}, {110, 30}}, LaserPointerMode::line, NAN)}, 1), smallest);
  // Non-finite points are dropped rather than drawn.
  EXPECT_EQ(paint({trace({{10, 30}, {NAN, 4}, {110, 30}}, LaserPointerMode::line, 0.25)}, 1), smallest);
}

TEST(LaserPointerPaintHelper, NothingIsPaintedWithoutOpacity) {
  EXPECT_EQ(paint({trace({{10, 30}, {110, 30}})}, 0), blank());
}

TEST(LaserPointerOverlayPainter, MapsPointsAndDropsThoseMappedToNothing) {
  // These points lie far outside the 120 × 60 canvas and show only once mapped: (1010, 1030.5)
  // less 1000 on each axis becomes (10, 30.5).
  const auto traces = std::make_shared<const std::vector<LaserPointerTrace>>(
      std::vector<LaserPointerTrace>{trace({{1010, 1030.5}, {1110, 1030.5}})});
  const auto nowhere =
      std::make_shared<const LaserPointerOverlayPainter::PointMapper>([](QPointF) { return std::optional<QPointF>(); });
  const auto local = std::make_shared<const LaserPointerOverlayPainter::PointMapper>(
      [](QPointF p) { return std::optional<QPointF>(p - QPointF(1000, 1000)); });

  QImage hidden = blank();
  QPainter hiddenCanvas(&hidden);
  LaserPointerOverlayPainter(traces, 1, nowhere).paint(hiddenCanvas, {120, 60});
  EXPECT_EQ(hidden, blank());

  QImage shown = blank();
  QPainter shownCanvas(&shown);
  LaserPointerOverlayPainter(traces, 1, local).paint(shownCanvas, {120, 60});
  expectWhite(shown.pixelColor(60, 30));

  const LaserPointerOverlayPainter painter(traces, 1, local);
  EXPECT_FALSE(painter.shouldRepaint(LaserPointerOverlayPainter(traces, 1, local)));
  EXPECT_TRUE(painter.shouldRepaint(LaserPointerOverlayPainter(traces, 0.5, local)));
  EXPECT_TRUE(painter.shouldRepaint(LaserPointerOverlayPainter(traces, 1, nowhere)));
  // Equal traces behind another pointer still ask for a repaint, so what counts is the identity of
  // the shared list, not its content.
  const auto sameContent = std::make_shared<const std::vector<LaserPointerTrace>>(*traces);
  EXPECT_TRUE(painter.shouldRepaint(LaserPointerOverlayPainter(sameContent, 1, local)));
}

}  // namespace
