/*
 * Checks how CardCanvasPlaceholder chooses its box size and how it scales the painter for a box
 * smaller than the stored canvas. resolveSize() is tested as a plain function over a table of
 * cases, then a real widget is rendered into an image to see what its content painter receives.
 */
#include "pages/study/card_edit/card_canvas_placeholder.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double unboundedWidth = std::numeric_limits<double>::infinity();

DocCardContent canvasOf(double width, double height) {
  DocCardContent content;
  content.type = EPickType::canvas;
  content.position = encodeCardCanvasContentSize({width, height});
  return content;
}

TEST(CardCanvasPlaceholderTest, ResolvesBoxSizesForEachUser) {
  using Options = CardCanvasPlaceholder::Options;
  struct Case {
    const char* name;
    Options options;
    double maxWidth;
    QSizeF expected;
  };
  const DocCardContent standard = canvasOf(127, 105.83333333333333);
  // A stored 127 × 105.83 comes out as 360 × 300. A limit of 180 halves both sides, while the
  // editor case stretches the width alone and keeps its height at 200 times the scale. An infinite
  // limit cannot be filled, so the stored width stands.
  const std::vector<Case> cases = {
      {"wide list", {.content = standard, .scaleDownToFit = true}, 800, {360, 300}},
      {"narrow list", {.content = standard, .scaleDownToFit = true}, 180, {180, 150}},
      {"editor", {.content = standard, .size = QSizeF(50, 200), .fillAvailableWidth = true}, 500,
       {500, 200 * CardCanvasPlaceholder::cardCanvasScale}},
      {"nothing given", {}, 800, {360, 300}},
      {"unbounded width", {.content = standard, .fillAvailableWidth = true, .scaleDownToFit = true}, unboundedWidth, {360, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QSizeF size = CardCanvasPlaceholder::resolveSize(c.options, c.maxWidth);
    EXPECT_NEAR(size.width(), c.expected.width(), 1e-6);
    EXPECT_NEAR(size.height(), c.expected.height(), 1e-6);
  }
}

TEST(CardCanvasPlaceholderTest, NarrowBoxPaintsTheWholeCanvasScaledAndReportsItsSize) {
  CardCanvasPlaceholder box({.content = canvasOf(127, 105.83333333333333), .scaleDownToFit = true});
  QSizeF painted;
  QTransform transform;
  box.setContentPainter([&](QPainter& painter, QSizeF stored) {
    painted = stored;
    transform = painter.transform();
  });
  box.resize(180, box.heightForWidth(180));
  EXPECT_EQ(box.height(), 150);
  QImage image(box.size(), QImage::Format_ARGB32);
  // render() paints before it returns, so the callback has already set both captured values when
  // they are checked.
  box.render(&image);
  EXPECT_EQ(painted, QSizeF(360, 300));
  // The painter gets the stored 360 × 300 and not the box size. The transform brings it down by
  // 180 / 360.
  EXPECT_DOUBLE_EQ(transform.m11(), 0.5);
}

}  // namespace
