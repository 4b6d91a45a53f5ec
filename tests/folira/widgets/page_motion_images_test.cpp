/*
 * Plays sequences of resting and moving frames against one PageMotionImages and counts how often
 * it composes a page or asks for a repaint. A frame at rest records its placement through rest(),
 * and later moving frames draw pages from images composed for that placement. The next frame at
 * rest drops those images, after which they may be composed again when the event loop is idle.
 * Frames are painted into images, so a page drawn from its image can be compared with the same
 * page painted directly.
 */
#include "folira/widgets/page_motion_images.h"

#include "../drawpath/channel_difference.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace {

// At zoom 1 the first page lies within the 240 by 180 view, while the second starts at y 400, far
// below it.
const QRectF firstPage(10, 10, 200, 140);
const QRectF secondPage(10, 400, 200, 140);
const QRectF visible(0, 0, 240, 180);

// A page's content in document units: a gradient crossed by thin lines.
void paintContent(QPainter& canvas, const QRectF& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
  gradient.setColorAt(0, QColor(250, 250, 240));
  gradient.setColorAt(1, QColor(30, 60, 120));
  canvas.fillRect(rect, gradient);
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setPen(QPen(Qt::black, 0.75));
  // Inside the page: a motion image holds the page's pixels only.
  for (double x = rect.left() + 3; x + 20 < rect.right() - 2; x += 7)
    canvas.drawLine(QPointF(x, rect.top() + 2), QPointF(x + 20, rect.bottom() - 2));
}

class PageMotionImagesTest : public ::testing::Test {
 protected:
  // A frame of the view at a zoom, scrolled by a fraction of a pixel, on a
  // screen of pixel ratio 2.
  QImage frame(double zoom, const std::function<void(QPainter&)>& paint) const {
    // Twice the logical size, 480 by 360 device pixels, to match the pixel ratio set next.
    QImage screen((visible.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    screen.setDevicePixelRatio(2);
    screen.fill(Qt::gray);
    QPainter painter(&screen);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translating before scaling keeps the offset in view units whatever the zoom. At ratio 2 it
    // amounts to 10.6 by 15.4 device pixels, so page edges fall between pixels.
    painter.translate(QPointF(5.3, 7.7));
    painter.scale(zoom, zoom);
    paint(painter);
    return screen;
  }

  QImage restFrame(double zoom) {
    return frame(zoom, [&](QPainter& painter) {
      // The visible area is handed over in document units, so it is mapped back through the
      // painter's transform.
      images.rest(painter, painter.transform().inverted().mapRect(visible));
      paintContent(painter, firstPage);
    });
  }

  // A frame at rest that asks for the page to be composed when idle; clip
  // limits what it renews.
  QImage restFrameComposingWhenIdle(double zoom, std::optional<QRectF> clip = {}) {
    return frame(zoom, [&](QPainter& painter) {
      // Set before rest() so that the clip is already on the painter there. It is in document
      // units, as the painter is scaled by now.
      if (clip) painter.setClipRect(*clip);
      images.rest(painter, painter.transform().inverted().mapRect(visible));
      paintContent(painter, firstPage);
      // The callback can run after this function has returned, so it touches only fixture members
      // and file constants, never locals of the frame.
      images.composeWhenIdle(1, firstPage, [&](QPainter& canvas) {
        ++composed;
        paintContent(canvas, firstPage);
      });
    });
  }

  // Paints one moving frame for its effect on the images alone, discards the picture and leaves
  // the view at rest again.
  void move(double zoom) {
    moving = true;
    frame(zoom, [&](QPainter& painter) { drawn(painter, 1, firstPage); });
    moving = false;
  }

  // Whether the moving frame drew the page from its image.
  bool drawn(QPainter& painter, int pageNumber, const QRectF& rect) {
    // The callback runs only when an image has to be made, so composed counts compositions and not
    // draws.
    return images.draw(painter, pageNumber, rect, [&](QPainter& canvas) {
      ++composed;
      paintContent(canvas, rect);
    });
  }

  bool moving = false;
  int repaints = 0;
  int composed = 0;
  // Declared last because its callbacks read moving and write repaints, which must be initialised
  // before it and outlive it.
  PageMotionImages images{[this] { return moving; }, [this] { ++repaints; }};
};

TEST_F(PageMotionImagesTest, AMovingViewDrawsThePageFromOneImageComposedAsTheFrameAtRestPaintedIt) {
  const QImage atRest = restFrame(1.3);
  moving = true;
  bool drew = false;
  EXPECT_LE(largestChannelDifference(frame(1.3, [&](QPainter& painter) { drew = drawn(painter, 1, firstPage); }), atRest), 4)
      << "at the placement of the frame at rest the image is that frame's page, within the rounding of its gradient";
  EXPECT_TRUE(drew);
  const QImage zoomed = frame(1.9, [&](QPainter& painter) { drew = drawn(painter, 1, firstPage); });
  EXPECT_TRUE(drew);
  EXPECT_EQ(composed, 1) << "composed once per motion";
  // The page's corner where it lies now: the page inside, the gap outside.
  const QPoint corner = ((QPointF(5.3, 7.7) + firstPage.topLeft() * 1.9) * 2).toPoint();
  // The page corner is at (24.3, 26.7) in the view, which is device pixel (49, 53). Probing 3
  // pixels to either side keeps clear of the blended edge.
  EXPECT_NE(zoomed.pixelColor(corner + QPoint(3, 3)), QColor(Qt::gray));
  EXPECT_EQ(zoomed.pixelColor(corner - QPoint(3, 3)), QColor(Qt::gray));
}

TEST_F(PageMotionImagesTest, PagesTheFrameAtRestDidNotShowOrTooLargeForOneImageArePaintedLayerByLayer) {
  restFrame(1);
  moving = true;
  // At this zoom and ratio 2 the page covers 200 * 140 * 4 * zoom * zoom device pixels, which is
  // 2.8 times maxPixels.
  const double tooLarge = std::sqrt(double(PageMotionImages::maxPixels)) / 200;
  struct Case {
    const char* name;
    double zoom;
    QRectF page;
  };
  for (const Case& test : {Case{"a page out of view", 1.0, secondPage}, Case{"a page too large", tooLarge, firstPage}}) {
    restFrame(test.zoom);
    // Starts as true, so the check passes only if draw() really reports a refusal.
    bool drew = true;
    frame(test.zoom, [&](QPainter& painter) { drew = drawn(painter, 2, test.page); });
    EXPECT_FALSE(drew) << test.name;
  }
  // The refusal comes before any composing, so no work is spent on an image that would not be
  // used.
  EXPECT_EQ(composed, 0);
}

TEST_F(PageMotionImagesTest, AFrameAtRestLetsTheImagesGoAndTheEndOfTheMotionAsksForOne) {
  restFrame(1);
  moving = true;
  frame(1.2, [&](QPainter& painter) { drawn(painter, 1, firstPage); });
  // Gives pending timers a chance to run while the view still moves; none of them may ask for a
  // repaint yet.
  QCoreApplication::processEvents();
  EXPECT_EQ(repaints, 0) << "still moving";
  moving = false;
  EXPECT_TRUE(tk::test::eventually([&] { return repaints == 1; }, "the frame at rest asked for"));
  // This frame at rest releases the image made at zoom 1, which is why the next moving frame
  // raises composed to 2.
  restFrame(1.2);
  moving = true;
  frame(1.4, [&](QPainter& painter) { drawn(painter, 1, firstPage); });
  EXPECT_EQ(composed, 2) << "composed again at the new frame at rest";
}

// The count goes to 1 in the motion, stays there while the resting frame paints, and reaches 2
// once events are processed. The following gesture must leave it at 2.
TEST_F(PageMotionImagesTest, AfterAMotionAFrameAtRestComposesItsPagesWhenIdleAndTheNextGestureOnlyDrawsThem) {
  restFrame(1);
  move(1.2);
  const QImage atRest = restFrameComposingWhenIdle(1.2);
  EXPECT_EQ(composed, 1) << "not while the frame paints";
  QCoreApplication::processEvents();
  EXPECT_EQ(composed, 2);
  moving = true;
  bool drew = false;
  EXPECT_LE(largestChannelDifference(frame(1.2, [&](QPainter& painter) { drew = drawn(painter, 1, firstPage); }), atRest), 4)
      << "the image composed when idle is the frame at rest's page";
  EXPECT_TRUE(drew);
  EXPECT_EQ(composed, 2) << "the gesture's first frame only draws it";
}

// Each case takes away one condition for composing when idle: an earlier motion, a frame that
// renewed the whole view, or being the latest frame at rest. The label becomes part of the test's
// name, so it must be unique and free of spaces; the name is for failure messages.
struct IdleCase {
  const char* label;
  const char* name;
  bool movedBefore;
  std::optional<QRectF> clip;
  bool restsAgain;
};

class PageMotionImagesIdleTest : public PageMotionImagesTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(PageMotionImagesIdleTest, NothingIsComposedWhenIdle) {
  const IdleCase& test = GetParam();
  restFrame(1);
  if (test.movedBefore) move(1.2);
  // Taken after the optional motion, which composes once itself, so only compositions of the idle
  // loop count as a difference.
  const int before = composed;
  restFrameComposingWhenIdle(1.2, test.clip);
  if (test.restsAgain) restFrame(1.2);
  QCoreApplication::processEvents();
  EXPECT_EQ(composed, before) << test.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageMotionImagesIdleTest,
    ::testing::Values(IdleCase{"notMoved", "a view that has not moved", false, {}, false},
                      IdleCase{"partFrame", "a frame that renewed part of the view", true, QRectF(0, 0, 40, 40), false},
                      IdleCase{"restedAgain", "another frame at rest before the loop was idle", true, {}, true}),
    [](const ::testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.label); });

}  // namespace
