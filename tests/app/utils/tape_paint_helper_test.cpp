#include "utils/tape_paint_helper.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

using Space = TapePatternCoordinateSpace;

TEST(TapePaintHelper, TheStripHasSquareEndsAtItsEndPoints) {
  const auto corners = TapePaintHelper::createTapePolygon({0, 0}, {10, 0}, 4);
  ASSERT_TRUE(corners);
  EXPECT_EQ((*corners)[0], QPointF(0, 2));
  EXPECT_EQ((*corners)[1], QPointF(0, -2));
  EXPECT_EQ((*corners)[2], QPointF(10, -2));
  EXPECT_EQ((*corners)[3], QPointF(10, 2));
  EXPECT_FALSE(TapePaintHelper::createTapePolygon({3, 3}, {3, 3}, 4));
  EXPECT_FALSE(TapePaintHelper::createTapePath({3, 3}, {3, 3}, 4));
  EXPECT_EQ(TapePaintHelper::createTapePath({0, 0}, {10, 0}, 4)->boundingRect(), QRectF(0, -2, 10, 4));
}

TEST(TapePaintHelper, PatternsHaveOnePhysicalSizeInEverySpace) {
  EXPECT_DOUBLE_EQ(TapePaintHelper::stripeStrokeWidth(Space::pdfPoint), 10);
  EXPECT_DOUBLE_EQ(TapePaintHelper::stripeStrokeWidth(Space::canvasMillimeter), 3.5277777777777775);
  EXPECT_DOUBLE_EQ(TapePaintHelper::stripeBoundsInflate(Space::screenPixel), 48);
  EXPECT_DOUBLE_EQ(TapePaintHelper::textureShaderScale(Space::canvasMillimeter), 0.35277777777777775 * 0.2);
}

TEST(TapePaintHelper, RectangleTapesMustBeTwoAndAHalfMillimetresEachWay) {
  EXPECT_FALSE(TapePaintHelper::isRectTapeSizeValid(QRectF(0, 0, 2.4, 10), EPositionType::canvas));
  EXPECT_TRUE(TapePaintHelper::isRectTapeSizeValid(QRectF(0, 0, 2.5, 2.5), EPositionType::canvas));
  EXPECT_FALSE(TapePaintHelper::isRectTapeSizeValid(QRectF(0, 0, 7.08, 20), EPositionType::pdfPage));
  EXPECT_TRUE(TapePaintHelper::isRectTapeSizeValid(QRectF(0, 0, 7.1, 7.1), EPositionType::pdfPage));
}

TEST(TapePaintHelper, TexturesNotYetLoadedShowTheFallbackColour) {
  for (ETextureStyle style : {ETextureStyle::type1, ETextureStyle::type2, ETextureStyle::type3}) {
    EXPECT_EQ(TapePaintHelper::createCoveredPaint(style, Qt::blue, Space::pdfPoint).brush.color(), QColor(0xFFD4AA62));
  }
  EXPECT_EQ(TapePaintHelper::createCoveredPaint(ETextureStyle::solid, Qt::blue, Space::pdfPoint).brush.color(),
            QColor(Qt::blue));
}

// Where the white stripes start along the tape's middle row.
std::vector<int> stripeStarts(const QImage& image, int row) {
  std::vector<int> starts;
  bool inStripe = false;
  for (int x = 0; x < image.width(); ++x) {
    const bool white = image.pixelColor(x, row).red() > 150;
    if (white && !inStripe) starts.push_back(x);
    inStripe = white;
  }
  return starts;
}

QImage stripedTape(Space space, double unitsPerPixel) {
  QImage image(240, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.scale(1 / unitsPerPixel, 1 / unitsPerPixel);
  const double u = unitsPerPixel;
  const auto path = TapePaintHelper::createTapePath(QPointF(10, 30) * u, QPointF(230, 30) * u, 40 * u);
  TapePaintHelper::drawCoveredTapeStyle(painter, *path, QColor(0, 0, 200), space, ETextureStyle::striped);
  return image;
}

TEST(TapePaintHelper, StripesRepeatEvery24PointsOnPagesAndCanvasesAlike) {
  const QImage page = stripedTape(Space::pdfPoint, 1.0);
  page.save(QStringLiteral("/tmp/tape_stripes.png"));
  const QImage canvas = stripedTape(Space::canvasMillimeter, 0.35277777777777775);
  for (const QImage* image : {&page, &canvas}) {
    const auto starts = stripeStarts(*image, 30);
    ASSERT_GE(starts.size(), 7u);
    for (std::size_t i = 2; i + 1 < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 24, 1);
    // Between stripes the tape's own colour shows; outside it nothing.
    EXPECT_EQ(image->pixelColor(starts[3] - 5, 30).blue(), 200);
    EXPECT_EQ(image->pixelColor(120, 5), QColor(Qt::black));
  }
}

}  // namespace
