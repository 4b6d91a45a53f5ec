#include "utils/canvas_direct_paint_image.h"

#include "folira/drawpath/channel_difference.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QSizeF kViewport(240, 160);

// Lines in many colours over the holes of a tile cache: what it paints
// directly, clipped to its areas as the cache clips it.
int directPaints = 0;
void paintHoles(QPainter& painter, const std::vector<QRectF>& areas) {
  ++directPaints;
  for (const QRectF& area : areas) {
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    for (int i = 0; i < 30; ++i) {
      painter.setPen(QPen(QColor::fromHsv(i * 11 % 360, 200, 170, 220), 1.4, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(QPointF(i * 8 - 20, -10), QPointF(i * 8 + 25, 170));
    }
    painter.restore();
  }
}

struct Frame {
  const char* what;
  QTransform world;
  double dpr;
  qint64 revision;
  bool keep;
  // Images drawn so far, and direct paints this frame.
  int redrawsAfter;
  int directPaintsOfFrame;
};

QImage canvasOf(double dpr) {
  QImage image((kViewport * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::white);
  return image;
}

const std::vector<QRectF> kAreas{QRectF(10, 10, 90, 60), QRectF(120, 40, 70, 90)};

QImage directly(const Frame& frame) {
  QImage image = canvasOf(frame.dpr);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setWorldTransform(frame.world);
  paintHoles(painter, kAreas);
  return image;
}

QImage throughImage(CanvasDirectPaintImage& kept, const Frame& frame) {
  QImage image = canvasOf(frame.dpr);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setWorldTransform(frame.world);
  kept.paint(painter, {.scope = QStringLiteral("canvas"), .revision = frame.revision, .areas = kAreas}, frame.keep,
             [](QPainter& target) { paintHoles(target, kAreas); });
  return image;
}

QTransform at(double scale, double dx, double dy) {
  return QTransform::fromScale(scale, scale) * QTransform::fromTranslate(dx, dy);
}

// Each frame shows what painting directly shows; the image is drawn only
// when the content or the transform changes, and not at all while a pan
// goes on.
TEST(CanvasDirectPaintImage, StillFramesCopyTheImageDrawnOnce) {
  const Frame frames[] = {
      {"first frame", at(1, 0, 0), 1, 1, true, 1, 1},
      {"still frame", at(1, 0, 0), 1, 1, true, 1, 0},
      {"another still frame", at(1, 0, 0), 1, 1, true, 1, 0},
      {"new content", at(1, 0, 0), 1, 2, true, 2, 1},
      {"still again", at(1, 0, 0), 1, 2, true, 2, 0},
      {"pan: painted directly", at(1, 7.5, -3), 1, 2, false, 2, 1},
      {"pan goes on", at(1, 14.25, -6), 1, 2, false, 2, 1},
      {"pan over: kept again", at(1, 14.25, -6), 1, 2, true, 3, 1},
      {"zoomed", at(1.5, 4, 2), 1, 2, true, 4, 1},
      {"dpr 2", at(1, 0, 0), 2, 2, true, 5, 1},
      {"dpr 2 still", at(1, 0, 0), 2, 2, true, 5, 0},
  };
  CanvasDirectPaintImage kept;
  for (const Frame& frame : frames) {
    const QImage reference = directly(frame);
    directPaints = 0;
    const QImage shown = throughImage(kept, frame);
    EXPECT_LE(largestChannelDifference(shown, reference), 2) << frame.what;
    EXPECT_EQ(kept.redraws(), frame.redrawsAfter) << frame.what;
    EXPECT_EQ(directPaints, frame.directPaintsOfFrame) << frame.what;
  }
  EXPECT_GT(kept.bytes(), 0);
  kept.clear();
  EXPECT_EQ(kept.bytes(), 0);
}

// Beyond the largest image every frame is painted directly, and nothing is
// held.
TEST(CanvasDirectPaintImage, AViewBeyondTheLargestImageIsPaintedDirectly) {
  const double scale = (CanvasDirectPaintImage::maxEdge + 100) / 100.0;
  CanvasDirectPaintImage kept;
  for (int frame = 0; frame < 2; ++frame) {
    QImage small(8, 8, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::white);
    QPainter painter(&small);
    painter.scale(scale, scale);
    directPaints = 0;
    kept.paint(painter, {.scope = QStringLiteral("canvas"), .revision = 1, .areas = {QRectF(0, 0, 100, 10)}}, true,
               [](QPainter& target) { paintHoles(target, {QRectF(0, 0, 100, 10)}); });
    EXPECT_EQ(directPaints, 1);
  }
  EXPECT_EQ(kept.redraws(), 0);
  EXPECT_EQ(kept.bytes(), 0);
}

}  // namespace
