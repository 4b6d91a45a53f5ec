#include "pages/study/canvas/infinite_canvas_viewport_background_painter.h"

#include "controllers/infinite_canvas_controller.h"
#include "folira/drawpath/channel_difference.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QSizeF kViewport(320, 200);
constexpr QRgb kDot = 0xFFDBE2F1;
constexpr QRgb kDarkCanvas = 0xFF050505;

// The view at m pixels per millimetre, canvas (0, 0) at the offset.
QTransform viewAt(double m, QPointF offset) {
  const double scene = InfiniteCanvasController::sceneOffset;
  return QTransform::fromTranslate(-scene, -scene) * QTransform::fromScale(m, m) *
         QTransform::fromTranslate(offset.x(), offset.y());
}

QRectF visibleCanvasRectOf(const QTransform& view) {
  const QPointF scene(InfiniteCanvasController::sceneOffset, InfiniteCanvasController::sceneOffset);
  return view.inverted().mapRect(QRectF(QPointF(), kViewport)).translated(-scene);
}

QImage imageAt(double dpr, QRgb fill) {
  QImage image((kViewport * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(fill);
  return image;
}

// Every dot stroked where it falls: round points of the dot's diameter in
// one call, as the dots were drawn before they were copied.
QImage strokedDots(const QTransform& view, double dpr, QRgb background) {
  QImage image = imageAt(dpr, background);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double m = InfiniteCanvasController::zoomOf(view);
  painter.setPen(QPen(QColor::fromRgba(kDot), 0.5 * m, Qt::SolidLine, Qt::RoundCap));
  const QRectF v = visibleCanvasRectOf(view);
  const double spacing = _InfiniteCanvasViewportBackgroundPainter::spacing;
  QPolygonF dots;
  for (double i = std::floor(v.left() / spacing); i * spacing <= v.right(); ++i) {
    for (double j = std::floor(v.top() / spacing); j * spacing <= v.bottom(); ++j)
      dots << view.map(InfiniteCanvasController::canvasToScene({i * spacing, j * spacing}));
  }
  painter.drawPoints(dots);
  return image;
}

QImage paintedDots(const QTransform& view, double dpr, QRgb background) {
  QImage image = imageAt(dpr, 0);
  QPainter painter(&image);
  _InfiniteCanvasViewportBackgroundPainter(InfiniteCanvasBackgroundStyle::lightDot, QColor::fromRgba(background), view,
                                           visibleCanvasRectOf(view))
      .paint(painter, kViewport);
  return image;
}

struct DotCase {
  double m;
  QPointF offset;
};

// At zooms whose 9 mm are no whole number of pixels, so that the dots'
// phases in their pixels change from one to the next (a repeated tile
// would drift off them), at a whole number, and at dots under a pixel,
// whatever their colour and the device pixel ratio: every pixel as it was
// when each dot was stroked, but for the rounding of blending and of a
// centre to a sixty-fourth of a pixel.
TEST(InfiniteCanvasViewportBackgroundPainter, CopiedDotsLandWhereStrokedDotsDid) {
  const std::vector<DotCase> cases = {
      {2.834645669291339, {0, 0}},       {2.834645669291339, {13.37, -7.61}}, {2, {0.5, 0.25}},
      {1.2345, {-101.3, 57.77}},         {0.45, {3.1, 2.9}},                  {7.3, {-0.49, 0.51}},
      {InfiniteCanvasController::maxZoom, {-41.7, -23.3}},
  };
  for (const auto& [m, offset] : cases) {
    for (const double dpr : {1.0, 2.0}) {
      // The dots differ from white by 36 at most, from the dark canvas by 236.
      for (const auto& [background, tolerance] : {std::pair{QRgb(0xFFFFFFFF), 1}, std::pair{kDarkCanvas, 6}}) {
        SCOPED_TRACE(testing::Message() << "m " << m << " offset " << offset.x() << "," << offset.y() << " dpr " << dpr
                                        << " background " << std::hex << background);
        const QTransform view = viewAt(m, offset);
        const QImage stroked = strokedDots(view, dpr, background);
        ASSERT_TRUE(stroked != imageAt(dpr, background)) << "no dot in view";
        EXPECT_LE(largestChannelDifference(paintedDots(view, dpr, background), stroked), tolerance);
      }
    }
  }
}

}  // namespace
