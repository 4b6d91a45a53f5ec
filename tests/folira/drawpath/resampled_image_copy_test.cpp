#include "folira/drawpath/resampled_image_copy.h"

#include "folira/drawpath/banded_image_copy.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

namespace {

// Soft translucent ink on a transparent image, as a backing holds it.
QImage inkImage() {
  QImage image(120, 90, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(200, 40, 60, 170), 3.3));
  painter.drawEllipse(QRectF(10.4, 8.7, 90.2, 66.1));
  painter.setPen(QPen(QColor(20, 40, 160), 1.2));
  painter.drawLine(QPointF(5, 80), QPointF(115, 12));
  return image;
}

// A view of paper the image is drawn onto, zoomed by a fraction and moved
// by a sub-pixel offset, with the painter's blend.
QImage viewOf(QPainter::CompositionMode mode, const std::function<void(QPainter&, const QTransform&)>& draw,
              const QRect& clip = {}) {
  QImage view(300, 220, QImage::Format_ARGB32_Premultiplied);
  view.fill(QColor(240, 235, 200));
  QPainter painter(&view);
  if (!clip.isNull()) painter.setClipRect(clip);
  painter.setCompositionMode(mode);
  draw(painter, QTransform::fromScale(1.73, 1.73) * QTransform::fromTranslate(7.31, 4.62));
  return view;
}

// The frames at rest copy what resampling the image smoothly gives: the
// frame that makes the copy, the frames that reuse it, under either blend
// of the ink and with a clip that makes a frame draw directly.
TEST(ResampledImageCopy, FramesAtRestShowTheImageResampledSmoothly) {
  const QImage image = inkImage();
  const QRect part = QRect(4, 3, 112, 84);
  const QImage pixels = image.copy(part);
  for (const QPainter::CompositionMode mode : {QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Multiply}) {
    for (const QRect& clip : {QRect(), QRect(30, 20, 90, 70)}) {
      const QImage smooth = viewOf(mode, [&](QPainter& p, const QTransform& imageToDevice) {
        drawImageInBands(p, QTransform::fromTranslate(part.left(), part.top()) * imageToDevice, pixels);
      }, clip);
      ResampledImageCopy copy;
      for (int frame = 0; frame < 3; ++frame) {
        const QImage shown = viewOf(mode, [&](QPainter& p, const QTransform& imageToDevice) {
          copy.draw(p, imageToDevice, image, part, ImageResampling::smooth);
        }, clip);
        EXPECT_EQ(shown, smooth) << mode << " clipped " << !clip.isNull() << " frame " << frame;
      }
    }
  }
}

// A copy is of one image, part and transform: another draws what it holds.
TEST(ResampledImageCopy, AnotherImageOrTransformIsResampledAgain) {
  QImage image = inkImage();
  const QRect part = image.rect();
  ResampledImageCopy copy;
  const auto through = [&](double zoom) {
    return viewOf(QPainter::CompositionMode_SourceOver, [&](QPainter& p, const QTransform& imageToDevice) {
      copy.draw(p, QTransform::fromScale(zoom, zoom) * imageToDevice, image, part, ImageResampling::smooth);
    });
  };
  const auto direct = [&](double zoom) {
    return viewOf(QPainter::CompositionMode_SourceOver, [&](QPainter& p, const QTransform& imageToDevice) {
      drawImageInBands(p, QTransform::fromScale(zoom, zoom) * imageToDevice, image);
    });
  };
  through(1);
  EXPECT_EQ(through(1.1), direct(1.1));
  QPainter(&image).fillRect(QRect(40, 30, 20, 20), QColor(10, 120, 30));
  EXPECT_EQ(through(1.1), direct(1.1));
}

}  // namespace
