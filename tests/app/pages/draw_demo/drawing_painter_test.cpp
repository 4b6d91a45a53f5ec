/*
 * Renders hand-built DrawingPageState values onto a white off-screen image and probes single
 * pixels, with no window involved. The geometry steps behind a stroke, from smoothing through the
 * curve to normals and outline, are also called directly and compared with worked numbers. Each
 * render starts from a fresh image, so two renders around a state change show that change alone.
 */
#include "pages/draw_demo/drawing_painter.h"
#include "pages/draw_demo/drawing_page_state.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace draw_demo {
namespace {

// Gives the points one shared pressure and full opacity. The painter multiplies width by pressure
// to get the half width, so width 10 at pressure 1 draws a band 20 pixels across.
std::shared_ptr<DrawingPath> stroke(std::vector<QPointF> offsets, double width = 5, QRgb color = 0xFF000000,
                                    double pressure = 1) {
  auto path = std::make_shared<DrawingPath>(DrawingPath{DrawingPath::newId(), EBrushType::pen, color, width, 255, {}});
  for (QPointF offset : offsets) path->points.push_back({offset, pressure});
  return path;
}

std::vector<QPointF> vertices(const QPainterPath& path) {
  std::vector<QPointF> points;
  for (int i = 0; i < path.elementCount(); ++i) points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
  return points;
}

// Searches the 5 by 5 pixels around the rounded point, since a thin turned line may miss the exact
// pixel. The centre must lie at least two pixels inside the image.
bool hasInkAround(const QImage& image, QPointF centre) {
  for (int dx = -2; dx <= 2; ++dx)
    for (int dy = -2; dy <= 2; ++dy)
      if (image.pixel(centre.toPoint() + QPoint(dx, dy)) != qRgb(255, 255, 255)) return true;
  return false;
}

QImage render(const DrawingPageState& state, QSize size = {300, 200}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawingPainter(state).paint(painter, size);
  return image;
}

TEST(DrawingPainterTest, OneOrTwoPointsAreNeitherSmoothedNorSampled) {
  EXPECT_TRUE(DrawingPainter::strokeOutline(*stroke({{10, 10}})).isEmpty());
  // Pressure 0.5 on width 4: two pixels either side, square to the segment.
  const auto outline = vertices(DrawingPainter::strokeOutline(*stroke({{0, 0}, {10, 0}}, 4, 0xFF000000, 0.5)));
  // Half width is 4 * 0.5 = 2: along the segment on one side, back on the other. The first four
  // vertices are compared and closing ones, if present, left aside.
  const std::vector<QPointF> quadrilateral{{0, 2}, {10, 2}, {10, -2}, {0, -2}};
  ASSERT_GE(outline.size(), 4u);
  EXPECT_EQ(std::vector<QPointF>(outline.begin(), outline.begin() + 4), quadrilateral);
}

TEST(DrawingPainterTest, ThreePointsAreSmoothedIntoSevenCurvePoints) {
  const std::vector<DrawingPoint> points{{{0, 0}, 0.2}, {{10, 10}, 0.6}, {{20, 0}, 1.0}};
  const auto smoothed = DrawingPainter::_smoothPoints(points);
  ASSERT_EQ(smoothed.size(), 3u);
  // Matches 1-2-1 weights over the neighbours: y = (0 + 2 * 10 + 0) / 4 = 5 and pressure (0.2 +
  // 1.2 + 1.0) / 4 = 0.6.
  EXPECT_EQ(smoothed[1].offset, QPointF(10, 5));
  EXPECT_DOUBLE_EQ(smoothed[1].pressure, 0.6);
  const auto curve = DrawingPainter::_generateSmoothCurve(smoothed);
  // Two segments of three steps each plus the starting point make 7, so indices 3 and 6 fall on
  // the smoothed points.
  ASSERT_EQ(curve.size(), 7u);
  EXPECT_EQ(curve[3].offset, smoothed[1].offset);
  EXPECT_EQ(curve[6].offset, smoothed[2].offset);
  // A third of the way along the first segment, pressure grows linearly.
  EXPECT_NEAR(curve[1].pressure, 0.2 + (0.6 - 0.2) / 3, 1e-12);
  // 0.5 * (2*p1 + (p2 - p0) t + (2p0 - 5p1 + 4p2 - p3) t^2 + (3p1 - p0 - 3p2 + p3) t^3), p0 = p1 = (0,0), p2 = (10,5), p3 = (20,0)
  const double t = 1.0 / 3;
  EXPECT_NEAR(curve[1].offset.x(), 0.5 * (10 * t + 20 * t * t - 10 * t * t * t), 1e-12);
  EXPECT_NEAR(curve[1].offset.y(), 0.5 * (5 * t + 20 * t * t - 15 * t * t * t), 1e-12);
}

TEST(DrawingPainterTest, RepeatedPointsAndReversalsGiveZeroNormals) {
  // A segment without length has no direction; dividing by that length would give NaN, which would
  // spread into the outline.
  const auto same = DrawingPainter::_calculateNormals({{{5, 5}, 1}, {{5, 5}, 1}});
  EXPECT_EQ(same, (std::vector<QPointF>{{0, 0}, {0, 0}}));
  const QPainterPath flat = DrawingPainter::strokeOutline(*stroke({{5, 5}, {5, 5}}));
  for (QPointF vertex : vertices(flat)) EXPECT_EQ(vertex, QPointF(5, 5));

  const auto there = DrawingPainter::_calculateNormals({{{0, 0}, 1}, {{10, 0}, 1}, {{0, 0}, 1}});
  // The way in and the way out cancel at the turning point.
  EXPECT_EQ(there[1], QPointF(0, 0));
  EXPECT_EQ(there[0], QPointF(0, 1));
}

TEST(DrawingPainterTest, ASelectedCopyIsDrawnInsteadOfItsStrokeAboveTheOthers) {
  DrawingPageState state;
  const auto red = stroke({{50, 100}, {250, 100}}, 10, 0xFFF44336);
  const auto blue = stroke({{150, 20}, {150, 180}}, 10, 0xFF2196F3);
  state.strokes = {red, blue};
  state.selectedStrokes = {red->copyWith()};
  state.selectionBounds = QRectF(40, 85, 220, 30);
  // Blue is last in the list and would cover the crossing at (150, 100); red shows there because
  // its selected copy is painted after the strokes.
  EXPECT_TRUE(tk::test::near(render(state).pixel(150, 100), QColor(0xF4, 0x43, 0x36)));

  // Moving the copy leaves the original undrawn.
  for (DrawingPoint& point : state.selectedStrokes[0]->points) point.offset += QPointF(0, 50);
  const QImage moved = render(state);
  EXPECT_TRUE(tk::test::near(moved.pixel(80, 100), Qt::white));
  EXPECT_TRUE(tk::test::near(moved.pixel(80, 150), QColor(0xF4, 0x43, 0x36)));
}

TEST(DrawingPainterTest, ALassoIsDrawnFromTwoPointsOn) {
  DrawingPageState state;
  state.lassoPoints = {{20, 50}};
  const QImage white = render(state);
  state.lassoPoints.push_back({280, 50});
  const QImage lined = render(state);
  EXPECT_EQ(white.pixel(150, 50), qRgb(255, 255, 255));
  EXPECT_NE(lined.pixel(150, 50), qRgb(255, 255, 255));
  // The line stays open: nothing closes it back to its start.
  state.lassoPoints.push_back({280, 150});
  // An edge closing the path from (280, 150) to (20, 50) would pass through exactly this pixel:
  // halfway in x, y is 100.
  EXPECT_EQ(render(state).pixel(150, 100), qRgb(255, 255, 255));
}

TEST(DrawingPainterTest, TheBoxIsTurnedByTheSelectionRotationAndTheStrokesByThePendingOne) {
  DrawingPageState state;
  const auto line = stroke({{100, 100}, {200, 100}}, 4);
  state.strokes = {line};
  state.selectedStrokes = {line->copyWith()};
  state.selectionBounds = QRectF(90, 90, 120, 20);
  state.selectionRotation = 0.5;
  const QImage image = render(state);
  // The stroke's own points already carry the turn; the box's corner is
  // drawn where the turn about the centre puts it.
  EXPECT_TRUE(tk::test::near(image.pixel(110, 100), Qt::black, 40));
  // The point 60 left of the centre turns by 0.5 rad to x = 150 - 60 * cos 0.5, about 97.3, and
  // leaves its old height by 60 * sin 0.5, about 28.8.
  const QPointF leftEdge = DrawingPageState::_rotatePoint({90, 100}, {150, 100}, 0.5);
  EXPECT_TRUE(hasInkAround(image, leftEdge));
  EXPECT_FALSE(hasInkAround(image, {90, 100}));

  state.pendingRotation = M_PI / 2;
  const QImage turning = render(state);
  EXPECT_TRUE(tk::test::near(turning.pixel(110, 100), Qt::white));
  EXPECT_TRUE(tk::test::near(turning.pixel(150, 60), Qt::black, 40));
}

TEST(DrawingPainterTest, TheRotateHandleShowsItsIconOnceTheCacheHasIt) {
  DrawingPageState state;
  const auto line = stroke({{100, 100}, {200, 100}});
  state.strokes = {line};
  state.selectedStrokes = {line->copyWith()};
  state.selectionBounds = QRectF(90, 90, 120, 20);
  // The first render asks for the icon and processing events lets it arrive, so the handle is
  // judged in the second render.
  render(state);
  QCoreApplication::processEvents();
  // The handle sits 20 above the middle of the top edge; near its rim the
  // yellow disc shows around the glyph.
  EXPECT_TRUE(tk::test::near(render(state).pixel(150, 70 + 11), QColor(0xFD, 0xD8, 0x35), 30));
}

TEST(DrawingPainterTest, TheEraserRingShowsWhileTheEraserIsDown) {
  DrawingPageState state;
  state.eraserPosition = QPointF(150, 100);
  state.eraserRadius = 20;
  const QRgb inside = render(state).pixel(150, 100);
  EXPECT_GT(qRed(inside), qGreen(inside));
  state.eraserPosition.reset();
  EXPECT_EQ(render(state).pixel(150, 100), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace draw_demo
