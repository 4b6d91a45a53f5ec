/*
 * Checks the alpha of a box shadow, and that its shortcuts do not change the visible result. One
 * shortcut leaves out shadow under a covering page; the other copies equal rows of a tall shadow.
 * Both are compared pixel for pixel with a plainer way of painting the same thing.
 */
#include "folira/widgets/paint_box_shadow.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// With a page painted over the part of the shadow it covers, when given.
QImage shadowOf(double blurRadius, const QRectF& covered = {}, const QRectF& page = {}) {
  QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  paintBoxShadow(painter, QRectF(50, 50, 100, 100), QColor(0, 0, 0, 200), blurRadius, covered);
  if (!page.isEmpty()) painter.fillRect(page, Qt::white);
  return canvas;
}

TEST(PaintBoxShadow, EdgesFadeOverTheBlurAndAZeroBlurFillsTheBox) {
  const QImage sharp = shadowOf(0);
  EXPECT_EQ(sharp.pixelColor(50, 100).alpha(), 200);
  EXPECT_EQ(sharp.pixelColor(49, 100).alpha(), 0);
  // Blur 10: sigma about 6.3, the fade runs from x 56 to 43.
  const QImage blurred = shadowOf(10);
  EXPECT_EQ(blurred.pixelColor(100, 100).alpha(), 200);
  EXPECT_EQ(blurred.pixelColor(58, 100).alpha(), 200);
  // On the box edge half of the blur's weight lies inside, so the alpha is about half of 200. At
  // the corner both directions halve it, to about 50, which the last check expresses relative to
  // the edge.
  EXPECT_NEAR(blurred.pixelColor(50, 100).alpha(), 100, 20);
  EXPECT_EQ(blurred.pixelColor(40, 100).alpha(), 0);
  EXPECT_NEAR(blurred.pixelColor(50, 50).alpha(), blurred.pixelColor(50, 100).alpha() / 2, 30);
}

TEST(PaintBoxShadow, APageOverTheShadowHidesWhatWasLeftUnfilledUnderIt) {
  // The fractional edges leave pixels that the page covers only in part. The shadow must still be
  // filled there, or those pixels would come out lighter than with the full shadow.
  const QRectF page(45.5, 44.25, 100.5, 99.75);
  for (const double blurRadius : {0.0, 10.0}) {
    EXPECT_EQ(shadowOf(blurRadius, page, page), shadowOf(blurRadius, {}, page)) << blurRadius;
  }
}

// A tall page's shadow, its rows alike copied, has the pixels of the shadow
// filled part by part, over a background that shows how each pixel blends.
TEST(PaintBoxShadow, ATallShadowHasThePixelsOfItsPartsFilledOneByOne) {
  struct Case {
    const char* name;
    double pixelRatio;
    double zoom;
    QPointF offset;
    double blurRadius;
    bool covered;
  };
  const Case cases[] = {
      {"blurred under its page", 1, 1, {0, 0}, 4, true},
      {"blurred under its page, zoomed between pixels", 1, 1.37, {3.3, -7.6}, 4, true},
      {"blurred under its page at pixel ratio 2", 2, 1.83, {0.25, 0.5}, 4, true},
      {"blurred and uncovered at pixel ratio 2", 2, 0.77, {1.5, 2.25}, 6, false},
      {"sharp under its page at pixel ratio 2", 2, 1.21, {0.4, 0.9}, 0, true},
  };
  const QRectF page(40.4, 30.7, 300.3, 1200.6);
  // Moving by 2 and growing by 2 leaves the left and top edges on the page's own and puts the
  // right and bottom edges 4 units beyond it.
  const QRectF box = page.translated(2, 2).adjusted(-2, -2, 2, 2);
  for (const Case& c : cases) {
    using PaintShadow = void (*)(QPainter&, const QRectF&, const QColor&, double, const QRectF&);
    // Takes the painting function as a parameter, so both ways get the same canvas, transform and
    // arguments and only the filling differs.
    const auto paint = [&](PaintShadow paintShadow) {
      QImage canvas(QSize(500, 1500) * c.pixelRatio, QImage::Format_ARGB32_Premultiplied);
      canvas.setDevicePixelRatio(c.pixelRatio);
      canvas.fill(Qt::white);
      QPainter background(&canvas);
      // The slanted, repeating stripes give neighbouring pixels different colours. Copying
      // finished rows instead of blending each pixel with what lies under it would show at once.
      QLinearGradient stripes(0, 0, 37, 23);
      stripes.setSpread(QGradient::RepeatSpread);
      stripes.setColorAt(0, QColor(250, 240, 200));
      stripes.setColorAt(1, QColor(30, 90, 160, 120));
      background.fillRect(QRectF(0, 0, 500, 1500), stripes);
      background.end();
      QPainter painter(&canvas);
      painter.translate(c.offset);
      painter.scale(c.zoom, c.zoom);
      paintShadow(painter, box, QColor(0, 0, 0, 138), c.blurRadius, c.covered ? page : QRectF());
      return canvas;
    };
    // Exact equality without tolerance. The zoomed cases also cover clipping: at 1.37 the page is
    // about 1645 units tall and runs past the 1500 of the canvas.
    EXPECT_TRUE(paint(&paintBoxShadow) == paint(&paintBoxShadowByFills)) << c.name;
  }
}

}  // namespace
