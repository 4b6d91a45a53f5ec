/*
 * Tests tape geometry, pattern sizes and painting, mostly by drawing onto a small black image and
 * reading pixels back. The tape helpers build a record and a path, scale the painter so that one
 * pixel stands for a chosen number of tape units, and return the image for sampling. Textures live
 * in the shared ImageHelper cache, so tests that depend on their presence or absence first evict
 * or load them. The stripe helpers turn a pixel row into stripe starts and then into a period.
 */
#include "utils/tape_paint_helper.h"

#include "database/models/tape.h"
#include "support/run_task.h"
#include "utils/image_helper.h"

#include <gtest/gtest.h>

#include <functional>

#include <QImage>
#include <QPainter>

namespace {

using Space = TapePatternCoordinateSpace;

TEST(TapePaintHelper, TheStripHasSquareEndsAtItsEndPoints) {
  // Corners run from the start point's two sides to the end point's two sides, each half the
  // width, 2, from the line.
  const auto corners = TapePaintHelper::createTapePolygon({0, 0}, {10, 0}, 4);
  ASSERT_TRUE(corners);
  EXPECT_EQ((*corners)[0], QPointF(0, 2));
  EXPECT_EQ((*corners)[1], QPointF(0, -2));
  EXPECT_EQ((*corners)[2], QPointF(10, -2));
  EXPECT_EQ((*corners)[3], QPointF(10, 2));
  // Equal end points give no direction to build the strip along, so the result is empty and
  // callers must check before dereferencing.
  EXPECT_FALSE(TapePaintHelper::createTapePolygon({3, 3}, {3, 3}, 4));
  EXPECT_FALSE(TapePaintHelper::createTapePath({3, 3}, {3, 3}, 4));
  EXPECT_EQ(TapePaintHelper::createTapePath({0, 0}, {10, 0}, 4)->boundingRect(), QRectF(0, -2, 10, 4));
}

TEST(TapePaintHelper, PatternsHaveOnePhysicalSizeInEverySpace) {
  EXPECT_DOUBLE_EQ(TapePaintHelper::stripeStrokeWidth(Space::pdfPoint), 10);
  // One point is 25.4/72 = 0.35277... mm, so 10 points are 3.5277... mm. The texture scale below
  // converts in the same way, from 0.2 points per texture pixel.
  EXPECT_DOUBLE_EQ(TapePaintHelper::stripeStrokeWidth(Space::canvasMillimeter), 3.5277777777777775);
  EXPECT_DOUBLE_EQ(TapePaintHelper::stripeBoundsInflate(Space::screenPixel), 48);
  EXPECT_DOUBLE_EQ(TapePaintHelper::textureShaderScale(Space::canvasMillimeter), 0.35277777777777775 * 0.2);
}

TEST(TapePaintHelper, RectangleTapesMustBeTwoAndAHalfMillimetresEachWay) {
  EXPECT_FALSE(TapePaintHelper::isRectTapeSizeValid(QRectF(0, 0, 2.4, 10), EPositionType::canvas));
  EXPECT_TRUE(TapePaintHelper::isRectTapeSizeValid(QRectF(0, 0, 2.5, 2.5), EPositionType::canvas));
  // On a page the limit is 2.5 / 0.35277... = 7.087 points, which 7.08 just misses and 7.1 meets.
  EXPECT_FALSE(TapePaintHelper::isRectTapeSizeValid(QRectF(0, 0, 7.08, 20), EPositionType::pdfPage));
  EXPECT_TRUE(TapePaintHelper::isRectTapeSizeValid(QRectF(0, 0, 7.1, 7.1), EPositionType::pdfPage));
}

const ETextureStyle kTextures[] = {ETextureStyle::type1, ETextureStyle::type2, ETextureStyle::type3};

QString textureAsset(ETextureStyle style) {
  // The file number is the enum's value plus one, so reordering ETextureStyle would pair styles
  // with other pictures.
  return QStringLiteral("assets/tape_texture%1.jpeg").arg(int(style) + 1);
}

void forgetTextures() {
  // The cache outlives a single test, so without this a texture loaded earlier would change the
  // result.
  for (ETextureStyle style : kTextures) ImageHelper::instance().evictImage(textureAsset(style));
}

// Start and end stay at their defaults because the drawing tests pass the path separately. The
// default colour is a blue without red, which the stripe detection relies on.
Tape tapeOf(ETextureStyle style, EPositionType space, QRgb color = 0xFF0000C8) {
  return Tape{.id = QStringLiteral("tape"),
              .studySetId = QStringLiteral("set"),
              .filePathName = QStringLiteral("notes.pdf"),
              .layerId = {},
              .pageNumber = 1,
              .style = style,
              .color = color,
              .width = 10,
              .coordinateSpace = space,
              .start = {},
              .end = {},
              .isVisual = true};
}

// A horizontal tape 40 pixels wide from x = fromX to x = toX across the
// middle of a black 240 by 60 image, drawn through a painter that maps
// unitsPerPixel tape units to a pixel.
QImage tapeImage(double unitsPerPixel, double fromX, double toX,
                 const std::function<void(QPainter&, const QPainterPath&)>& draw) {
  QImage image(240, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.scale(1 / unitsPerPixel, 1 / unitsPerPixel);
  const double u = unitsPerPixel;
  // Multiplying by u cancels the painter's scale, so the tape covers rows 10 to 50 in every image.
  // The dereference needs fromX and toX to differ.
  draw(painter, *TapePaintHelper::createTapePath(QPointF(fromX, 30) * u, QPointF(toX, 30) * u, 40 * u));
  return image;
}

// The tape 200 pixels long, drawn from its record.
QImage coveredTape(const Tape& tape, double unitsPerPixel, std::optional<Space> space = std::nullopt) {
  // Without a host space the pattern follows the tape's own coordinate space.
  return tapeImage(unitsPerPixel, 20, 220, [&](QPainter& painter, const QPainterPath& path) {
    TapePaintHelper::drawCoveredTape(painter, path, tape, space);
  });
}

TEST(TapePaintHelper, TexturesNotYetLoadedShowTheFallbackColour) {
  forgetTextures();
  for (ETextureStyle style : kTextures) {
    // Blue is passed in but must not show: a texture style without its picture uses the fallback,
    // not the tape's colour.
    EXPECT_EQ(TapePaintHelper::createCoveredPaint(style, Qt::blue, Space::pdfPoint).brush.color(), QColor(0xFFD4AA62));
    const QImage image = coveredTape(tapeOf(style, EPositionType::pdfPage), 1);
    EXPECT_EQ(image.pixelColor(120, 30), QColor(0xFFD4AA62));
    EXPECT_EQ(image.pixelColor(120, 5), QColor(Qt::black));
  }
  EXPECT_EQ(TapePaintHelper::createCoveredPaint(ETextureStyle::solid, Qt::blue, Space::pdfPoint).brush.color(),
            QColor(Qt::blue));
}

TEST(TapePaintHelper, SolidTapesCoverTheirStripInTheirOwnColour) {
  const Tape tape = tapeOf(ETextureStyle::solid, EPositionType::canvas, 0xFF2080C0);
  // At this scale one pixel is one point, expressed in the canvas's millimetres.
  const QImage image = coveredTape(tape, 0.35277777777777775);
  // This and the next sample sit just inside opposite corners of the strip, which spans x 20 to
  // 220 and rows 10 to 50.
  EXPECT_EQ(image.pixelColor(21, 11), QColor(0xFF2080C0));
  EXPECT_EQ(image.pixelColor(219, 49), QColor(0xFF2080C0));
  // Square ends exactly at the end points, nothing beyond the width.
  EXPECT_EQ(image.pixelColor(18, 30), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(222, 30), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(120, 8), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(120, 52), QColor(Qt::black));
}

// Differs by at most tolerance in every channel.
bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(TapePaintHelper, LoadedTexturesCoverTheTapeAtTheirPatternScale) {
  tk::test::run(TapePaintHelper::warmUpTexturesAsync());
  for (ETextureStyle style : kTextures) {
    // The expected pixels come straight from the Qt resource, independent of the cache that the
    // painting uses.
    const QImage texture(u':' + textureAsset(style));
    ASSERT_FALSE(texture.isNull());
    ASSERT_TRUE(ImageHelper::instance().getImageBuff(textureAsset(style)));
    // A page painted at 5 pixels per point shows the texture pixel for pixel,
    // repeated from the page origin; the tape's own colour is not used.
    const QImage image = coveredTape(tapeOf(style, EPositionType::pdfPage, 0xFF0000FF), 0.2);
    int matching = 0;
    for (int x = 30; x < 210; x += 7) {
      for (int y = 14; y < 46; y += 5) {
        // The modulo reflects a tile of 256 by 256 pixels repeated from the origin. The tolerance
        // of 3 per channel absorbs small colour differences from drawing.
        matching += near(image.pixelColor(x, y), texture.pixelColor(x % 256, y % 256), 3);
      }
    }
    // The loops visit 26 columns, 30 to 205 in steps of 7, and 7 rows, 14 to 44 in steps of 5, so
    // all 182 samples must match.
    EXPECT_EQ(matching, 26 * 7) << "style " << int(style);
    EXPECT_EQ(image.pixelColor(120, 5), QColor(Qt::black));
  }
  // After eviction the next painting falls back at once, so paints may not hold on to a texture
  // from an earlier call.
  forgetTextures();
  EXPECT_EQ(coveredTape(tapeOf(ETextureStyle::type2, EPositionType::pdfPage), 1).pixelColor(120, 30),
            QColor(0xFFD4AA62));
}

TEST(TapePaintHelper, AWarmUpThatBringsTexturesInTellsThePaintersOnce) {
  // The textures must be gone first, or the warm-up would bring in nothing and the counter would
  // stay put.
  forgetTextures();
  const qint64 before = TapePaintHelper::texturesLoaded().value();
  tk::test::run(TapePaintHelper::warmUpTexturesAsync());
  // Three textures arrive but the counter moves by one, so painters repaint once per warm-up and
  // not once per picture.
  EXPECT_EQ(TapePaintHelper::texturesLoaded().value(), before + 1);
  const QImage image = coveredTape(tapeOf(ETextureStyle::type1, EPositionType::pdfPage), 1);
  EXPECT_NE(image.pixelColor(120, 30), QColor(0xFFD4AA62)) << "painted again, with its texture";
  tk::test::run(TapePaintHelper::warmUpTexturesAsync());
  EXPECT_EQ(TapePaintHelper::texturesLoaded().value(), before + 1) << "nothing new to repaint";
}

// Pixels from one stripe to the next along the tape's middle row.
double stripePeriod(const QImage& image);

TEST(TapePaintHelper, CoveredTapesTakeTheirPatternSpaceFromTheTapeUnlessTheHostNamesOne) {
  struct Case {
    EPositionType tapeSpace;
    std::optional<Space> hostSpace;
    double unitsPerPixel;
    double period;
  };
  // The expected period is the 24-point pattern in the chosen space divided by unitsPerPixel. A
  // canvas tape at one millimetre per pixel gives 24 * 0.35277... = 8.47 pixels; naming
  // screenPixel for the same tape gives 24.
  const Case cases[] = {
      {EPositionType::pdfPage, std::nullopt, 1, 24},
      {EPositionType::canvas, std::nullopt, 0.35277777777777775, 24},
      {EPositionType::canvas, std::nullopt, 1, 24 * 0.35277777777777775},
      {EPositionType::canvas, Space::screenPixel, 1, 24},
      {EPositionType::pdfPage, Space::canvasMillimeter, 0.35277777777777775, 24},
  };
  for (const Case& c : cases) {
    const QImage image = coveredTape(tapeOf(ETextureStyle::striped, c.tapeSpace), c.unitsPerPixel, c.hostSpace);
    EXPECT_NEAR(stripePeriod(image), c.period, 0.5) << int(c.tapeSpace) << " " << c.unitsPerPixel;
  }
}

// Where the white stripes start along the tape's middle row.
std::vector<int> stripeStarts(const QImage& image, int row) {
  std::vector<int> starts;
  bool inStripe = false;
  for (int x = 0; x < image.width(); ++x) {
    // Red alone tells a stripe from the rest, because both the tape colour and the black
    // background have none.
    const bool white = image.pixelColor(x, row).red() > 150;
    // Only the change from not white to white counts, so a stripe many pixels wide gives one
    // start.
    if (white && !inStripe) starts.push_back(x);
    inStripe = white;
  }
  return starts;
}

double stripePeriod(const QImage& image) {
  const auto starts = stripeStarts(image, 30);
  // At least four starts are needed for one whole period between inner stripes. Zero is far from
  // every expected period, so too few stripes fail the test.
  if (starts.size() < 4) return 0;
  // The first and last stripes may be cut by the tape's ends.
  return double(starts[starts.size() - 2] - starts[1]) / double(starts.size() - 3);
}

QImage stripedTape(Space space, double unitsPerPixel) {
  return tapeImage(unitsPerPixel, 10, 230, [&](QPainter& painter, const QPainterPath& path) {
    TapePaintHelper::drawCoveredTapeStyle(painter, path, QColor(0, 0, 200), space, ETextureStyle::striped);
  });
}

TEST(TapePaintHelper, StripesRepeatEvery24PointsOnPagesAndCanvasesAlike) {
  const QImage page = stripedTape(Space::pdfPoint, 1.0);
  const QImage canvas = stripedTape(Space::canvasMillimeter, 0.35277777777777775);
  for (const QImage* image : {&page, &canvas}) {
    const auto starts = stripeStarts(*image, 30);
    // Stops before the fixed index 3 below could run past the end. The tape is 220 pixels long,
    // room for about nine periods of 24.
    ASSERT_GE(starts.size(), 7u);
    // The first and last starts are left out because the tape's ends may cut those stripes. One
    // pixel of slack covers starts rounded to whole pixels.
    for (std::size_t i = 2; i + 1 < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 24, 1);
    // Between stripes the tape's own colour shows; outside it nothing.
    EXPECT_EQ(image->pixelColor(starts[3] - 5, 30).blue(), 200);
    EXPECT_EQ(image->pixelColor(120, 5), QColor(Qt::black));
  }
}

}  // namespace
