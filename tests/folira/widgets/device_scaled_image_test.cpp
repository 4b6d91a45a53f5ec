#include "folira/widgets/device_scaled_image.h"

#include "../drawpath/channel_difference.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>

#include <functional>

namespace {

QImage pageImage(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, size.width(), size.height());
  gradient.setColorAt(0, QColor(250, 250, 240));
  gradient.setColorAt(1, QColor(30, 60, 120));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(QPen(Qt::black, 1.5));
  for (int x = 3; x < size.width(); x += 7) painter.drawLine(x, 0, x + 20, size.height());
  return image;
}

// The image drawn into the page rectangle of a view at a zoom, scrolled by
// a fraction of a pixel, on a screen of the given pixel ratio.
QImage view(qreal pixelRatio, double zoom, const std::function<void(QPainter&, const QRectF&)>& draw,
           bool smooth = true, QPointF scrolled = {}) {
  QImage screen((QSizeF(240, 180) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
  screen.setDevicePixelRatio(pixelRatio);
  screen.fill(Qt::gray);
  QPainter painter(&screen);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  painter.translate(QPointF(5.5, 7.5) - scrolled);
  painter.scale(zoom, zoom);
  draw(painter, QRectF(10, 10, 200, 140));
  return screen;
}

TEST(DeviceScaledImage, PaintsWhatDrawingTheImageGivesFrameAfterFrame) {
  struct Case {
    const char* name;
    qreal pixelRatio;
    double zoom;
    QSize image;
  };
  const Case cases[] = {
      {"made at the device's pixels", 2, 1, QSize(400, 280)},
      {"scaled down", 2, 1, QSize(556, 389)},
      {"scaled up at a fractional phase", 1.25, 1.3, QSize(200, 140)},
      {"scaled up beyond the size kept whole", 1.25, 12, QSize(200, 140)},
  };
  for (const Case& test : cases) {
    const QImage image = pageImage(test.image);
    const QImage expected = view(test.pixelRatio, test.zoom, [&](QPainter& painter, const QRectF& rect) {
      painter.drawImage(rect, image, QRectF(image.rect()));
    });
    DeviceScaledImage scaled;
    for (int frame = 1; frame <= 4; ++frame) {
      const QImage drawn = view(test.pixelRatio, test.zoom,
                                [&](QPainter& painter, const QRectF& rect) { scaled.draw(painter, rect, image); });
      EXPECT_LE(largestChannelDifference(drawn, expected), 3) << test.name << ", frame " << frame;
    }
  }
}

// The view rests after frames drawn without smoothing while it moved: the
// copy made for those is not what rest shows.
TEST(DeviceScaledImage, RestShowsTheSmoothImageAfterFramesDrawnWithoutSmoothing) {
  const QImage image = pageImage(QSize(556, 389));
  const auto drawImage = [&](QPainter& painter, const QRectF& rect) {
    painter.drawImage(rect, image, QRectF(image.rect()));
  };
  const QImage smooth = view(2, 1, drawImage);
  ASSERT_GT(largestChannelDifference(view(2, 1, drawImage, false), smooth), 3);
  DeviceScaledImage scaled;
  const auto drawScaled = [&](QPainter& painter, const QRectF& rect) { scaled.draw(painter, rect, image); };
  for (int frame = 1; frame <= 4; ++frame) view(2, 1, drawScaled, false);
  for (int frame = 1; frame <= 4; ++frame)
    EXPECT_LE(largestChannelDifference(view(2, 1, drawScaled), smooth), 3) << "frame " << frame << " at rest";
}

// A page at a high zoom scrolled by whole device pixels: the tiles kept from
// the frames before are copied to their new place, those it uncovers made.
TEST(DeviceScaledImage, AScrolledPageLargerThanTheWholeCopyShowsWhatDrawingTheImageGives) {
  const QImage image = pageImage(QSize(200, 140));
  DeviceScaledImage scaled;
  for (int frame = 0; frame < 8; ++frame) {
    const QPointF scrolled(frame * 40, frame * 90);
    const QImage expected = view(
        2, 12, [&](QPainter& painter, const QRectF& rect) { painter.drawImage(rect, image, QRectF(image.rect())); },
        true, scrolled);
    const QImage drawn =
        view(2, 12, [&](QPainter& painter, const QRectF& rect) { scaled.draw(painter, rect, image); }, true, scrolled);
    EXPECT_LE(largestChannelDifference(drawn, expected), 3) << "frame " << frame;
  }
}

// A rest after a zoom, or after frames drawn without smoothing, draws
// without smoothing until a worker's smooth copy is in and a repaint is
// asked for; an image that must be smooth at once (one a motion is drawn
// from) is drawn smoothly directly.
TEST(DeviceScaledImage, RestAfterAZoomShowsTheSmoothImageOnceAWorkerMadeIt) {
  struct Case {
    const char* name;
    double zoomBefore;
    bool smoothBefore;
    DeviceScaledImage::Smoothing smoothing;
    bool waitsForWorker;
  };
  const Case cases[] = {
      {"after a zoom", 1.3, true, DeviceScaledImage::Smoothing::mayFollow, true},
      {"after frames without smoothing", 1.5, false, DeviceScaledImage::Smoothing::mayFollow, true},
      {"after a zoom, smooth at once", 1.3, true, DeviceScaledImage::Smoothing::now, false},
      {"a scroll at the same zoom", 1.5, true, DeviceScaledImage::Smoothing::mayFollow, false},
  };
  const QImage image = pageImage(QSize(200, 140));
  const auto drawImage = [&](QPainter& painter, const QRectF& rect) {
    painter.drawImage(rect, image, QRectF(image.rect()));
  };
  const QImage smooth = view(1.25, 1.5, drawImage);
  const QImage nearest = view(1.25, 1.5, drawImage, false);
  ASSERT_GT(largestChannelDifference(nearest, smooth), 3);
  for (const Case& test : cases) {
    int ready = 0;
    DeviceScaledImage scaled{[&] { ++ready; }};
    const auto drawScaled = [&](DeviceScaledImage::Smoothing smoothing) {
      return [&, smoothing](QPainter& painter, const QRectF& rect) { scaled.draw(painter, rect, image, smoothing); };
    };
    view(1.25, test.zoomBefore, drawScaled(test.smoothing), test.smoothBefore, QPointF(0.3, 0.3));
    const QImage rest = view(1.25, 1.5, drawScaled(test.smoothing));
    if (!test.waitsForWorker) {
      EXPECT_LE(largestChannelDifference(rest, smooth), 3) << test.name;
      continue;
    }
    EXPECT_EQ(rest, nearest) << test.name;
    ASSERT_TRUE(tk::test::eventually([&] { return ready > 0; }, "the smooth copy")) << test.name;
    EXPECT_EQ(ready, 1) << test.name;
    for (int frame = 1; frame <= 2; ++frame) {
      EXPECT_LE(largestChannelDifference(view(1.25, 1.5, drawScaled(test.smoothing)), smooth), 3)
          << test.name << ", frame " << frame << " once the copy is in";
    }
  }
}

}  // namespace
