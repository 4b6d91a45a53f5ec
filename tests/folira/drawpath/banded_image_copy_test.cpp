#include "folira/drawpath/banded_image_copy.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <thread>

namespace {

// Every alpha over every colour, premultiplied: large enough to be drawn
// in bands.
QImage noise(QSize size, quint32 seed, bool opaque) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QRandomGenerator random(seed);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int alpha = opaque ? 255 : random.bounded(256);
      row[x] = qPremultiply(qRgba(random.bounded(256), random.bounded(256), random.bounded(256), alpha));
    }
  }
  return image;
}

// A view with transparent pixels, or one that is opaque: a widget's
// backing store.
enum class View { translucent, opaque };

struct Case {
  QPainter::CompositionMode mode;
  QTransform imageToDevice;
  ImageResampling resampling;
  View view;
};

QImage viewFor(View view) {
  if (view == View::opaque) return noise(QSize(1000, 900), 2, true).convertToFormat(QImage::Format_RGB32);
  return noise(QSize(1000, 900), 2, false);
}

// What the engine itself draws through the transform.
QImage drawnByTheEngine(const QImage& view, const QImage& image, const Case& c) {
  QImage drawn = view.copy();
  QPainter painter(&drawn);
  painter.setCompositionMode(c.mode);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, c.resampling == ImageResampling::smooth);
  painter.setTransform(c.imageToDevice);
  painter.drawImage(QPointF(0, 0), image);
  return drawn;
}

QImage drawnInBands(const QImage& view, const QImage& image, const Case& c) {
  QImage drawn = view.copy();
  QPainter painter(&drawn);
  painter.setCompositionMode(c.mode);
  drawImageInBands(painter, c.imageToDevice, image, c.resampling);
  return drawn;
}

// Markers blend in bands of their own rows, pixel for pixel as the engine
// blends them, on paper and at night, at whole pixels and resampled, over
// paper and over transparent pixels.
TEST(DrawImageInBands, MarkerBlendsGiveWhatTheEngineGives) {
  const QImage image = noise(QSize(900, 800), 1, false);
  const QTransform moved = QTransform::fromTranslate(-37, 21);
  const QTransform zoomed = QTransform::fromScale(1.37, 1.37) * QTransform::fromTranslate(-40.3, 12.7);
  for (const QPainter::CompositionMode mode : {QPainter::CompositionMode_Multiply, QPainter::CompositionMode_Screen}) {
    for (const Case& c : {Case{mode, moved, ImageResampling::smooth, View::opaque},
                          Case{mode, moved, ImageResampling::smooth, View::translucent},
                          Case{mode, zoomed, ImageResampling::nearest, View::opaque},
                          Case{mode, zoomed, ImageResampling::nearest, View::translucent},
                          Case{mode, zoomed, ImageResampling::smooth, View::opaque}}) {
      const QImage view = viewFor(c.view);
      EXPECT_EQ(drawnInBands(view, image, c), drawnByTheEngine(view, image, c))
          << mode << " " << c.imageToDevice.m11() << " " << int(c.resampling) << " " << int(c.view);
    }
  }
}

// Ink drawn from the nearest pixel while a view zooms, in and out, onto a
// translucent view and onto a widget's opaque backing store, half off it.
TEST(DrawImageInBands, InkFromTheNearestPixelGivesWhatTheEngineGives) {
  const QImage zoomedIn = noise(QSize(900, 800), 3, false);
  const QImage zoomedOut = noise(QSize(1500, 1300), 4, false);
  const struct {
    const QImage& image;
    QTransform imageToDevice;
  } draws[] = {
      {zoomedIn, QTransform::fromScale(1.37, 1.37) * QTransform::fromTranslate(-40.3, 12.7)},
      {zoomedIn, QTransform::fromScale(1.1, 1.1) * QTransform::fromTranslate(0.37, 0.29)},
      {zoomedOut, QTransform::fromScale(0.85, 0.85) * QTransform::fromTranslate(-200.5, -150.5)},
      {zoomedOut, QTransform::fromScale(0.7, 0.7) * QTransform::fromTranslate(0.74, 0.58)},
  };
  for (const auto& draw : draws) {
    for (const View view : {View::opaque, View::translucent}) {
      const Case c{QPainter::CompositionMode_SourceOver, draw.imageToDevice, ImageResampling::nearest, view};
      const QImage under = viewFor(view);
      EXPECT_EQ(drawnInBands(under, draw.image, c), drawnByTheEngine(under, draw.image, c))
          << draw.imageToDevice.m11() << " " << int(view);
    }
  }
}

// A draw made on a worker, which has fewer helpers than the UI thread's
// when cores are few, lays the same bands.
TEST(DrawImageInBands, ADrawOnAWorkerGivesWhatTheEngineGives) {
  const QImage image = noise(QSize(1500, 1300), 5, false);
  const Case c{QPainter::CompositionMode_SourceOver,
               QTransform::fromScale(0.85, 0.85) * QTransform::fromTranslate(-200.5, -150.5), ImageResampling::smooth,
               View::translucent};
  const QImage under = viewFor(c.view);
  QImage onWorker;
  std::thread worker([&] { onWorker = drawnInBands(under, image, c); });
  worker.join();
  EXPECT_EQ(onWorker, drawnByTheEngine(under, image, c));
}

}  // namespace
