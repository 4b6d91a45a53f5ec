/*
 * Compares ink shown through one SelectionInkImage with the same ink drawn directly onto a white
 * canvas, frame by frame. A Frame holds the view, the drag preview and the content number.
 * throughImage() hands these to the cache, while directly() multiplies the two transforms and
 * draws. The cache is kept from frame to frame, so the tests also follow its redraws() count,
 * which tells a reused image from a new one.
 */
#include "pages/study/canvas/selection_ink_image.h"

#include "folira/drawpath/channel_difference.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QSizeF kViewport(200, 150);

// Slanted lines in many colours over 400 × 300 scene units: ink far
// beyond the view in every direction.
void inkAcross(QPainter& painter) {
  for (int i = 0; i < 40; ++i) {
    // The hue steps by 9 degrees, from 0 to 351 over the 40 lines, so no two share a colour and
    // ink copied to a wrong place shows up as a colour difference.
    painter.setPen(QPen(QColor::fromHsv(i * 9 % 360, 200, 180), 1.3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(i * 10 - 50, -40), QPointF(i * 10 + 30, 340));
    painter.drawEllipse(QPointF(i * 10, (i % 6) * 50.0), 3.5, 2.5);
  }
}
const QRectF kAcrossBounds(-60, -50, 480, 400);

// One small mark, well inside the view.
void inkDot(QPainter& painter) {
  painter.setPen(QPen(QColor(20, 90, 200), 2));
  painter.drawEllipse(QPointF(40, 30), 6, 4);
}
// The ellipse reaches 6 and 4 units from (40, 30) and its pen adds 1, so the ink spans 33 to 47 by
// 25 to 35. The bounds leave one more unit on each side.
const QRectF kDotBounds(32, 24, 16, 12);

struct Frame {
  const char* what;
  QTransform world;
  double dpr;
  // Applied in scene units before the world transform: at 2 pixels a unit a move of 10 shifts the
  // ink by 20 pixels.
  QTransform preview;
  qint64 content;
  // A running total for the shared cache, not a count for this frame, so a frame put in or moved
  // changes the totals after it.
  int redrawsAfter;
};

QImage canvasOf(double dpr) {
  QImage image((kViewport * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::white);
  return image;
}

QImage directly(const Frame& frame, void (*ink)(QPainter&)) {
  QImage image = canvasOf(frame.dpr);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Qt applies the left factor first, so the ink is dragged in scene units and then taken to the
  // view.
  painter.setWorldTransform(frame.preview * frame.world);
  ink(painter);
  return image;
}

QImage throughImage(SelectionInkImage& cache, const Frame& frame, const QRectF& bounds, void (*ink)(QPainter&)) {
  QImage image = canvasOf(frame.dpr);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setWorldTransform(frame.world);
  // The painter carries the world transform alone and the preview goes in separately, so the cache
  // can tell a drag from a change of view.
  cache.paint(painter, frame.preview, kViewport, frame.content, [&] { return bounds; }, ink);
  return image;
}

QTransform turned(double degrees) {
  QTransform t = QTransform::fromScale(2, 2);
  t.rotate(degrees);
  return t;
}

// Moves are whole device pixels, so that copying the image lays the same
// pixels as drawing the ink there; the quarter margin of this view is 50 ×
// 37.5 device pixels, 25 × 18.75 scene units at 2 pixels a unit.
TEST(SelectionInkImageTest, EachFrameShowsWhatDrawingTheInkWouldAndTheImageIsDrawnOnlyWhenItMust) {
  const QTransform two = QTransform::fromScale(2, 2);
  const std::vector<Frame> frames{
      {"the first frame draws it", two, 1, {}, 1, 1},
      {"the same frame again", two, 1, {}, 1, 1},
      {"a drag within the margin", two, 1, QTransform::fromTranslate(10, -5), 1, 1},
      {"a drag back past where it began", two, 1, QTransform::fromTranslate(-12, 8), 1, 1},
      {"a drag beyond the margin", two, 1, QTransform::fromTranslate(40, 0), 1, 2},
      {"a pan of the view", QTransform::fromTranslate(-30, -10) * two, 1, QTransform::fromTranslate(40, 0), 1, 3},
      {"a pan back within the margin", QTransform::fromTranslate(-20, -10) * two, 1, QTransform::fromTranslate(40, 0),
       1, 3},
      {"a zoom", QTransform::fromScale(3, 3), 1, QTransform::fromTranslate(40, 0), 1, 4},
      {"twice the device pixels", two, 2, {}, 1, 5},
      {"a drag at twice the pixels", two, 2, QTransform::fromTranslate(5.5, 3), 1, 5},
      {"other ink", two, 2, QTransform::fromTranslate(5.5, 3), 2, 6},
      {"a turned view draws directly", turned(30), 1, QTransform::fromTranslate(4, 4), 2, 6},
  };
  // One cache serves the whole list. Each expected count rests on the image left by the frames
  // before it, so their order matters.
  SelectionInkImage cache;
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.what);
    const QImage shown = throughImage(cache, frame, kAcrossBounds, inkAcross);
    EXPECT_EQ(cache.redraws(), frame.redrawsAfter);
    EXPECT_LE(largestChannelDifference(shown, directly(frame, inkAcross)), 2);
  }
}

TEST(SelectionInkImageTest, InkThatFitsTheImageIsNeverDrawnAgainWhereverItIsDragged) {
  SelectionInkImage cache;
  const QTransform two = QTransform::fromScale(2, 2);
  for (const QPointF move : {QPointF(0, 0), QPointF(50, 40), QPointF(-40, 30), QPointF(300, 0), QPointF(20, 10)}) {
    SCOPED_TRACE(move.x());
    // The move by 300 units puts the mark at 333 to 347, far outside a view that ends at 100. The
    // image must survive that frame, as the last move brings the mark back.
    const Frame frame{"", two, 1, QTransform::fromTranslate(move.x(), move.y()), 7, 1};
    const QImage shown = throughImage(cache, frame, kDotBounds, inkDot);
    EXPECT_LE(largestChannelDifference(shown, directly(frame, inkDot)), 2);
  }
  EXPECT_EQ(cache.redraws(), 1);
}

// The box of the pixels that are not white.
QRect inkBox(const QImage& image) {
  // A null rectangle joined with a pixel gives just that pixel, so the box starts at the first ink
  // found and stays null for a blank image.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
  return box;
}

// Turned or scaled image pixels blend with their neighbours, but the ink
// shows where drawing it would put it.
TEST(SelectionInkImageTest, ScalingAndTurningDragsShowTheImageWhereTheInkWouldBe) {
  SelectionInkImage cache;
  const QTransform two = QTransform::fromScale(2, 2);
  // Makes the image with no drag, so the final count of 1 proves that both transformed frames were
  // shown from it.
  throughImage(cache, {"", two, 1, {}, 3, 1}, kDotBounds, inkDot);
  QTransform spin;
  // These calls put each new step before the earlier ones, so a point is moved to the origin,
  // turned and moved back, as in the product below.
  spin.translate(40, 30).rotate(25).translate(-40, -30);
  const QTransform grow =
      QTransform::fromTranslate(-40, -30) * QTransform::fromScale(1.5, 1.5) * QTransform::fromTranslate(40, 30);
  for (const QTransform& preview : {spin, grow}) {
    const Frame frame{"", two, 1, preview, 3, 1};
    const QRect shown = inkBox(throughImage(cache, frame, kDotBounds, inkDot));
    const QRect drawn = inkBox(directly(frame, inkDot));
    ASSERT_FALSE(drawn.isEmpty());
    for (const auto& [a, b] : {std::pair(shown.left(), drawn.left()), std::pair(shown.top(), drawn.top()),
                               std::pair(shown.right(), drawn.right()), std::pair(shown.bottom(), drawn.bottom())})
      EXPECT_NEAR(a, b, 2);
  }
  EXPECT_EQ(cache.redraws(), 1);
}

}  // namespace
