#include "folira/drawpath/nearest_scaled_pixels.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace {

// Every alpha over every colour, premultiplied, in rows of stride pixels
// of which the part shows the first size.width(): the part of a backing
// that a draw takes, whose rows go on past it.
struct Noise {
  Noise(QSize size, int stride, quint32 seed) : rows(stride, size.height(), QImage::Format_ARGB32_Premultiplied) {
    QRandomGenerator random(seed);
    for (int y = 0; y < rows.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(rows.scanLine(y));
      for (int x = 0; x < stride; ++x) {
        row[x] = qPremultiply(qRgba(random.bounded(256), random.bounded(256), random.bounded(256), random.bounded(256)));
      }
    }
    part = QImage(rows.constBits(), size.width(), size.height(), rows.bytesPerLine(), rows.format());
  }
  QImage rows;
  QImage part;
};

QImage paper(QImage::Format format) {
  QImage view(QSize(260, 190), format);
  view.fill(QColor(240, 235, 200, format == QImage::Format_RGB32 ? 255 : 120));
  return view;
}

struct Case {
  QTransform imageToView;
  QSize image;
  int stride;
  QRect clip;
};

QImage drawnByTheEngine(const Case& c, const QImage& image, QImage::Format format) {
  QImage view = paper(format);
  QPainter painter(&view);
  if (!c.clip.isNull()) painter.setClipRect(c.clip);
  painter.setTransform(c.imageToView);
  painter.drawImage(QPointF(0, 0), image);
  return view;
}

// Picked, then blended as a plain image.
QImage drawnFromPickedRows(const Case& c, const QImage& image, QImage::Format format) {
  QImage view = paper(format);
  const QRect clip = c.clip.isNull() ? view.rect() : c.clip;
  const std::optional<NearestScaledPixels> scaled = NearestScaledPixels::of(c.imageToView, image, clip);
  if (!scaled) return view;
  QImage picked(scaled->pixels().size(), QImage::Format_ARGB32_Premultiplied);
  scaled->pickRows(0, picked.height(), picked.bits(), picked.bytesPerLine());
  QPainter(&view).drawImage(scaled->pixels().topLeft(), picked);
  return view;
}

QTransform zoom(double x, double y, double dx, double dy) {
  return QTransform::fromScale(x, y) * QTransform::fromTranslate(dx, dy);
}

// Zoomed in and out, by sub-pixel offsets, half off the view, with rows
// that go on past the part drawn, clipped, and scales whose rounding takes
// the last row or column past the image.
TEST(NearestScaledPixels, PickedRowsBlendedGiveWhatTheEngineGives) {
  const Case cases[] = {
      {zoom(1.37, 1.37, 7.31, 4.62), QSize(150, 110), 150, {}},
      {zoom(0.73, 0.73, 0.5, 0.5), QSize(300, 240), 300, {}},
      {zoom(1.1, 1.1, -40.37, -25.29), QSize(200, 170), 230, {}},
      {zoom(2.5, 1.75, 3.5, 2.5), QSize(90, 80), 97, {}},
      {zoom(1.3, 1.3, 0.29, 0.83), QSize(160, 120), 160, QRect(31, 17, 120, 90)},
      {zoom(0.3333333, 0.3333333, 0.4999, 0.5001), QSize(700, 520), 700, {}},
      {zoom(1.0001, 0.9999, 11.5, 9.5), QSize(200, 150), 201, {}},
  };
  int seed = 0;
  for (const Case& c : cases) {
    const Noise noise(c.image, c.stride, quint32(++seed));
    const QImage& image = noise.part;
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
      ASSERT_TRUE(NearestScaledPixels::of(c.imageToView, image, paper(format).rect())) << seed;
      EXPECT_EQ(drawnFromPickedRows(c, image, format), drawnByTheEngine(c, image, format))
          << "case " << seed << " format " << format;
    }
  }
}

// Those the engine draws another way are left to it.
TEST(NearestScaledPixels, NoneForDrawsTheEngineMakesOtherwise) {
  const QImage image = Noise(QSize(40, 30), 40, 9).rows;
  const QRect view(0, 0, 100, 100);
  EXPECT_FALSE(NearestScaledPixels::of(QTransform().rotate(10), image, view));
  EXPECT_FALSE(NearestScaledPixels::of(QTransform::fromTranslate(2.5, 1), image, view));
  EXPECT_FALSE(NearestScaledPixels::of(QTransform::fromScale(-1.5, 1.5), image, view));
  EXPECT_FALSE(NearestScaledPixels::of(QTransform::fromScale(600, 600), image, view));
  EXPECT_FALSE(NearestScaledPixels::of(QTransform::fromScale(1.5, 1.5), image.convertToFormat(QImage::Format_RGB32), view));
  EXPECT_FALSE(NearestScaledPixels::of(zoom(1.5, 1.5, 200, 0), image, view)) << "off the view";
}

}  // namespace
