#include "folira/drawpath/resampled_image_copy.h"

#include "folira/drawpath/banded_image_copy.h"
#include "support/eventually.h"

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

QImage drawnDirectly(QPainter::CompositionMode mode, const QImage& image, const QRect& part, double zoom,
                     ImageResampling resampling, const QRect& clip = {}) {
  const QImage pixels = image.copy(part);
  return viewOf(mode, [&](QPainter& p, const QTransform& imageToDevice) {
    drawImageInBands(p, QTransform::fromTranslate(part.left(), part.top()) * QTransform::fromScale(zoom, zoom) * imageToDevice,
                     pixels, resampling);
  }, clip);
}

struct CopiedView {
  int ready = 0;
  ResampledImageCopy copy{[this] { ++ready; }};

  QImage frame(QPainter::CompositionMode mode, const QImage& image, const QRect& part, double zoom,
               const QRect& clip = {}) {
    return viewOf(mode, [&](QPainter& p, const QTransform& imageToDevice) {
      copy.draw(p, QTransform::fromScale(zoom, zoom) * imageToDevice, image, part, ImageResampling::smooth);
    }, clip);
  }

  ::testing::AssertionResult resampled() {
    return tk::test::eventually([&] { return !copy.isResampling(); }, "the resampled copy");
  }
};

// Until a worker has made the copy and the loop has taken it in, a frame
// at rest draws the nearest pixels; then the frames copy what resampling the image smoothly gives,
// under either blend of the ink. A clipped paint resamples directly.
TEST(ResampledImageCopy, FramesAtRestShowTheImageResampledSmoothlyOnceAWorkerMadeIt) {
  const QImage image = inkImage();
  const QRect part = QRect(4, 3, 112, 84);
  for (const QPainter::CompositionMode mode : {QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Multiply}) {
    const QImage smooth = drawnDirectly(mode, image, part, 1, ImageResampling::smooth);
    const QImage nearest = drawnDirectly(mode, image, part, 1, ImageResampling::nearest);
    CopiedView view;
    EXPECT_EQ(view.frame(mode, image, part, 1), nearest) << mode;
    view.copy.resamplingTask().waitForFinished();
    EXPECT_EQ(view.frame(mode, image, part, 1), nearest) << "the copy lands between frames, not inside one";
    EXPECT_EQ(view.ready, 0) << mode;
    ASSERT_TRUE(view.resampled());
    EXPECT_EQ(view.ready, 1) << mode;
    for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(view.frame(mode, image, part, 1), smooth) << mode << frame;

    const QRect clip(30, 20, 90, 70);
    CopiedView clipped;
    EXPECT_EQ(clipped.frame(mode, image, part, 1, clip), drawnDirectly(mode, image, part, 1, ImageResampling::smooth, clip));
    EXPECT_FALSE(clipped.copy.isResampling()) << mode;
  }
}

// A copy is of one image, part and transform: one that arrives after the
// frames moved on is dropped, and another image is resampled again.
TEST(ResampledImageCopy, AnotherImageOrTransformIsResampledAgain) {
  const auto mode = QPainter::CompositionMode_SourceOver;
  QImage image = inkImage();
  const QRect part = image.rect();
  CopiedView view;
  view.frame(mode, image, part, 1);
  const QImage nearer = view.frame(mode, image, part, 1.1);
  EXPECT_EQ(nearer, drawnDirectly(mode, image, part, 1.1, ImageResampling::nearest));
  ASSERT_TRUE(view.resampled());
  EXPECT_EQ(view.frame(mode, image, part, 1.1), nearer) << "the copy at the old zoom is not drawn";
  ASSERT_TRUE(view.resampled());
  EXPECT_EQ(view.frame(mode, image, part, 1.1), drawnDirectly(mode, image, part, 1.1, ImageResampling::smooth));

  QPainter(&image).fillRect(QRect(40, 30, 20, 20), QColor(10, 120, 30));
  EXPECT_EQ(view.frame(mode, image, part, 1.1), drawnDirectly(mode, image, part, 1.1, ImageResampling::nearest));
  ASSERT_TRUE(view.resampled());
  EXPECT_EQ(view.frame(mode, image, part, 1.1), drawnDirectly(mode, image, part, 1.1, ImageResampling::smooth));
}

}  // namespace
