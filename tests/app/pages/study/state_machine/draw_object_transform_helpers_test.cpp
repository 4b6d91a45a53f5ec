/*
 * Checks the geometry behind selection frames and their tool bar: handle sizes at a zoom, resize
 * anchors and factors, the painted frame, and where the bar and its arrow go. The helpers are
 * static and keep no state between calls, so each test feeds in numbers and compares the results.
 * Painting is checked by counting coloured pixels where a handle should or should not be.
 */
#include "pages/study/state_machine/draw_object_transform_helpers.h"

#include "pages/study/tool_bar_helper.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using Helpers = DrawObjectTransformHelpers;

// Each size is a base value divided by the zoom, with the zoom held to at least 0.001. For the
// selection, 50 / 2 = 25 and 50 / 0.001 = 50000, and a negative zoom gives the same as zero.
TEST(DrawObjectTransformHelpersTest, SizesShrinkWithTheZoomAndAZoomOfZeroCountsAsAThousandth) {
  struct Case {
    double zoom, selection, resize, rotateAbove, hitSide;
  };
  for (const Case& c : {Case{1, 50, 30, 28, 24}, Case{2, 25, 15, 14, 12}, Case{0, 50000, 30000, 28000, 24000},
                        Case{-3, 50000, 30000, 28000, 24000}}) {
    SCOPED_TRACE(c.zoom);
    EXPECT_DOUBLE_EQ(Helpers::minimumSelectionExtent(c.zoom), c.selection);
    EXPECT_DOUBLE_EQ(Helpers::minimumResizeSelectionExtent(c.zoom), c.resize);
    const QRectF frame(0, 100, 60, 40);
    EXPECT_DOUBLE_EQ(frame.top() - Helpers::getRotateHandleCenter(frame, c.zoom).y(), c.rotateAbove);
    EXPECT_DOUBLE_EQ(Helpers::getRotateHandleHitRect(frame, c.zoom).width(), c.hitSide);
  }
  // The lower limit does not catch NaN, which passes through to the result.
  EXPECT_TRUE(std::isnan(Helpers::minimumSelectionExtent(std::nan(""))));
}

TEST(DrawObjectTransformHelpersTest, AFrameIsNeverSmallerThanTheMinimum) {
  EXPECT_DOUBLE_EQ(Helpers::selectionExtentForContent(10, 1), 50);
  EXPECT_DOUBLE_EQ(Helpers::selectionExtentForContent(80, 1), 80);
}

// The opposite corner is turned about the frame's centre. For topLeft that is (100, 50); half a
// turn about (50, 25) takes it to (0, 0).
TEST(DrawObjectTransformHelpersTest, TheAnchorIsTheOppositeCornerTurnedWithTheFrame) {
  const QRectF rect(0, 0, 100, 50);
  struct Case {
    const char* handle;
    double angle;
    QPointF anchor;
  };
  for (const Case& c : {Case{"topLeft", 0, {100, 50}}, Case{"topLeft", M_PI, {0, 0}}, Case{"topRight", 0, {0, 50}},
                        Case{"bottomLeft", 0, {100, 0}}, Case{"bottomRight", 0, {0, 0}}}) {
    SCOPED_TRACE(std::string(c.handle) + " " + std::to_string(c.angle));
    const QPointF anchor = Helpers::oppositeResizeAnchor(rect, c.handle, c.angle);
    EXPECT_NEAR(anchor.x(), c.anchor.x(), 1e-9);
    EXPECT_NEAR(anchor.y(), c.anchor.y(), 1e-9);
  }
  // The rotate handle has no opposite corner, so asking for its anchor throws.
  EXPECT_THROW(Helpers::oppositeResizeAnchor(rect, "rotate", 0), std::invalid_argument);
}

TEST(DrawObjectTransformHelpersTest, TheResizeFactorCountsOnlyAlongTheStartVector) {
  // The pointer's vector is projected on the start vector: (20·10 + 5·0) / 10² = 2, so the
  // sideways 5 has no effect. On the next line the start lies on the anchor, and the factor is 1
  // instead of a division by zero.
  EXPECT_DOUBLE_EQ(Helpers::anchoredResizeScale({0, 0}, {10, 0}, {20, 5}), 2);
  EXPECT_DOUBLE_EQ(Helpers::anchoredResizeScale({3, 3}, {3, 3}, {20, 5}), 1);
  const QPointF turned = Helpers::rotatePoint({10, 0}, {0, 0}, M_PI / 2);
  EXPECT_NEAR(turned.x(), 0, 1e-9);
  EXPECT_NEAR(turned.y(), 10, 1e-9) << "positive angles turn clockwise on screen";
}

// The share of blue frame pixels in a box of the image.
int bluePixels(const QImage& image, const QRect& box) {
  int count = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // White has a red value of 255 and fails the second condition, so the background is never
      // counted.
      if (c.blue() > 150 && c.red() < 120) ++count;
    }
  return count;
}

// The frame's centre is (100, 100) and its top edge is at 80. The knob sits 28 above it at y = 52,
// inside the first box; half a turn takes it to y = 148, inside the second.
TEST(DrawObjectTransformHelpersTest, TheFrameTurnsWithItsHandlesAboutTheCentre) {
  const auto paint = [](double angle) {
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    Helpers::drawSelectionHandles(painter, QRectF(60, 80, 80, 40), angle, 1);
    return image;
  };
  const QImage straight = paint(0);
  EXPECT_GT(bluePixels(straight, QRect(95, 48, 10, 10)), 0) << "the rotate knob above the top edge";
  const QImage turned = paint(M_PI);
  EXPECT_EQ(bluePixels(turned, QRect(95, 48, 10, 10)), 0);
  EXPECT_GT(bluePixels(turned, QRect(95, 143, 10, 10)), 0) << "half a turn puts it below";
}

TEST(ToolBarHelperTest, ButtonWidthsFollowTheLabelLength) {
  struct Case {
    QString label;
    double width;
  };
  for (const Case& c : {Case{"删", 48}, Case{"复制", 48}, Case{"复制一", 68.5}, Case{"复制一下", 76}, Case{"复制一下吧", 92}}) {
    EXPECT_DOUBLE_EQ(ToolBarHelper::estimateToolBarTextButtonWidth(c.label), c.width) << c.label.toStdString();
  }
  EXPECT_DOUBLE_EQ(ToolBarHelper::estimateToolBarTextButtonWidth("复制一下吧", 30), 30);
  // The widths add up to 164.5, and the bar takes 2 more. An empty bar is 0 wide, without any
  // extra.
  EXPECT_DOUBLE_EQ(ToolBarHelper::estimateToolBarWidth({48, 48, 68.5}), 166.5);
  EXPECT_DOUBLE_EQ(ToolBarHelper::estimateToolBarWidth({}), 0);
}

// The bar is centred on the target and then held 8 inside the screen. Below the target it starts
// 13 under the bottom edge. In the second case that would be 590 + 13 = 603, past the screen's
// 600, so it moves above and the arrow turns down.
TEST(ToolBarHelperTest, TheBarStaysOnScreenAndItsArrowPointsAtTheTarget) {
  const QRectF screen(0, 0, 800, 600);
  const QSizeF bar(166.5, 35);
  struct Case {
    const char* name;
    QRectF target;
    bool arrowUpDefault;
    bool arrowUp;
    QPointF barTopLeft;
  };
  const Case cases[] = {
      {"a point gets the bar centred below it", QRectF(400, 300, 0, 0), true, true, {400 - 83.25, 313}},
      {"near the bottom the bar goes above", QRectF(300, 560, 100, 30), true, false, {266.75, 560 - 43 - 5}},
      {"near the top with the arrow down by default it goes below", QRectF(300, 10, 100, 20), false, true, {266.75, 43}},
      {"at the right edge it stays 8 inside", QRectF(780, 300, 20, 20), true, true, {800 - 166.5 - 8, 333}},
      {"at the left edge it starts at 8", QRectF(0, 300, 20, 20), true, true, {8, 333}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto placement = ToolBarHelper::calculateToolBarPos(screen, c.target, bar, 8, c.arrowUpDefault);
    EXPECT_EQ(placement.arrowUp, c.arrowUp);
    EXPECT_NEAR(placement.barTopLeft.x(), c.barTopLeft.x(), 1e-9);
    EXPECT_NEAR(placement.barTopLeft.y(), c.barTopLeft.y(), 1e-9);
    const double arrowMiddle = placement.arrowTopLeft.x() + 8;
    // The arrow must lie where target and bar overlap. For the point target both limits are 400,
    // which leaves it a single place.
    EXPECT_GE(arrowMiddle, std::max(c.target.left(), placement.barTopLeft.x()) - 1e-9);
    EXPECT_LE(arrowMiddle, std::min(c.target.right(), placement.barTopLeft.x() + bar.width()) + 1e-9);
  }
  // Both margins cannot hold here: the right one would put the bar at 100 - 166.5 - 8 = -74.5. The
  // left margin wins.
  EXPECT_DOUBLE_EQ(ToolBarHelper::calculateToolBarPos(QRectF(0, 0, 100, 600), QRectF(40, 40, 10, 10), bar).barTopLeft.x(),
                   8)
      << "a bar wider than the screen starts at 8";
}

}  // namespace
