#include "folira/drawpath/banded_image_copy.h"

#include "folira/drawpath/multiply_blend.h"
#include "folira/drawpath/nearest_scaled_pixels.h"
#include "folira/drawpath/scaled_raster_canvas.h"
#include "folira/drawpath/transparent_image.h"
#include "toolkit/async/give_way_to_ui_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Fewer pixels than this are copied on the calling thread alone.
constexpr qint64 kBandedPixels = 512 * 1024;
constexpr int kHelpers = 3;
// Bands each thread takes of a draw, on average: each band begins a painter
// of its own, which costs as much as copying many rows, so there are not
// many; enough that the calling thread, which waits for a band a helper
// took, never waits long for a helper that a busy machine runs late.
constexpr int kBandsPerThread = 8;
constexpr int kLeastBandRows = 32;

QThreadPool* newHelpers() {
  auto* made = new QThreadPool;
  made->setMaxThreadCount(kHelpers);
  return made;
}

QThreadPool& frameHelpers() {
  static QThreadPool* pool = newHelpers();
  return *pool;
}

// A draw made on a worker (a copy resampled in the background) has helpers
// of their own that give way to the UI thread as the worker does: with the
// frames' helpers it would take a single core from the frames at their
// priority.
QThreadPool& backgroundHelpers() {
  static QThreadPool* pool = newHelpers();
  return *pool;
}

bool onUiThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application && QThread::currentThread() == application->thread();
}

// A draw made on a worker has helpers only on cores beyond the UI thread's
// and its own: on a core of theirs each helper would take a share of it,
// and the worker's helpers together would take more than the UI thread
// keeps, whatever their niceness.
int helpersOfThisDraw() {
  return onUiThread() ? kHelpers : std::clamp(QThread::idealThreadCount() - 2, 0, kHelpers);
}

// Bands are taken one at a time by whoever comes first; a helper that
// starts late finds none left and touches nothing else.
struct Bands {
  explicit Bands(int count) : count(count), left(count) {}
  const int count;
  std::atomic<int> next{0};
  std::atomic<int> left;
  std::function<void(int)> copy;

  void work() {
    for (int band = next++; band < count; band = next++) {
      copy(band);
      if (--left == 0) left.notify_all();
    }
  }

  // Sleeps rather than spins: on a busy machine a helper that took a band
  // may not run for a while, and spinning would take its core.
  void waitUntilDone() {
    for (int now = left.load(); now > 0; now = left.load()) left.wait(now);
  }
};

// Resampled smoothly only if asked and not lying on whole device pixels.
void drawThrough(QPainter& painter, const QTransform& imageToDevice, const QImage& image, ImageResampling resampling) {
  painter.setRenderHint(QPainter::SmoothPixmapTransform,
                        resampling == ImageResampling::smooth && !liesOnWholeDevicePixels(imageToDevice));
  painter.drawImage(QPointF(0, 0), image);
}

// Markers on paper multiply their rows here rather than through the
// engine: pixels lying on whole device pixels straight from the image,
// others resampled first into a band of their own, as the engine fetches
// them.
bool multipliesRows(const QPainter& canvas, const QImage& target, const QImage& image) {
  return canvas.compositionMode() == QPainter::CompositionMode_Multiply && canvas.opacity() == 1 &&
         (target.format() == QImage::Format_ARGB32_Premultiplied || target.format() == QImage::Format_RGB32) &&
         image.format() == QImage::Format_ARGB32_Premultiplied;
}

void multiplyBand(QImage& slice, const QTransform& imageToSlice, const QImage& image, ImageResampling resampling) {
  QImage resampled;
  QPoint origin(0, 0);
  if (liesOnWholeDevicePixels(imageToSlice)) {
    origin = QPoint(int(imageToSlice.dx()), int(imageToSlice.dy()));
  } else {
    resampled = transparentImage(slice.size());
    QPainter resampler(&resampled);
    resampler.setTransform(imageToSlice);
    drawThrough(resampler, imageToSlice, image, resampling);
  }
  const QImage& source = resampled.isNull() ? image : resampled;
  const QRect rows = QRect(QPoint(0, 0), slice.size()) & QRect(origin, source.size());
  for (int y = rows.top(); y <= rows.bottom(); ++y) {
    multiplyPixels(reinterpret_cast<quint32*>(slice.scanLine(y)) + rows.left(),
                   reinterpret_cast<const quint32*>(source.constScanLine(y - origin.y())) + rows.left() - origin.x(),
                   rows.width());
  }
}

// Rows picked at a time: few enough that they stay in the core's cache
// until they are blended.
constexpr int kPickedRows = 32;

// Ink from the nearest pixel, blended over: picked into rows first, pixel
// for pixel what the engine gives, in two passes that cost less than its
// one.
bool picksRows(const QPainter& canvas, const QImage& target, const QImage& image, const QTransform& imageToDevice,
               ImageResampling resampling) {
  return resampling == ImageResampling::nearest && !liesOnWholeDevicePixels(imageToDevice) &&
         canvas.compositionMode() == QPainter::CompositionMode_SourceOver && canvas.opacity() == 1 &&
         (target.format() == QImage::Format_ARGB32_Premultiplied || target.format() == QImage::Format_RGB32) &&
         image.format() == QImage::Format_ARGB32_Premultiplied;
}

void drawPickedRows(QImage& slice, const QTransform& imageToSlice, const QImage& image) {
  QPainter painter(&slice);
  const std::optional<NearestScaledPixels> scaled =
      NearestScaledPixels::of(imageToSlice, image, QRect(QPoint(0, 0), slice.size()));
  if (!scaled) {
    painter.setTransform(imageToSlice);
    drawThrough(painter, imageToSlice, image, ImageResampling::nearest);
    return;
  }
  const QRect pixels = scaled->pixels();
  thread_local std::vector<quint32> picked;
  picked.resize(std::size_t(pixels.width()) * kPickedRows);
  auto* rows = reinterpret_cast<uchar*>(picked.data());
  const qsizetype stride = qsizetype(pixels.width()) * qsizetype(sizeof(quint32));
  for (int first = 0; first < pixels.height(); first += kPickedRows) {
    const int count = std::min(kPickedRows, pixels.height() - first);
    scaled->pickRows(first, count, rows, stride);
    painter.drawImage(QPoint(pixels.left(), pixels.top() + first),
                      QImage(rows, pixels.width(), count, stride, QImage::Format_ARGB32_Premultiplied));
  }
}

}  // namespace

bool liesOnWholeDevicePixels(const QTransform& imageToDevice) {
  return imageToDevice.type() <= QTransform::TxTranslate && imageToDevice.dx() == std::round(imageToDevice.dx()) &&
         imageToDevice.dy() == std::round(imageToDevice.dy());
}

void drawImageInBands(QPainter& canvas, const QTransform& imageToDevice, const QImage& image,
                      ImageResampling resampling) {
  QImage* target = rasterTargetOf(canvas);
  // A widget's paint may renew only part of the backing store: the bands
  // write no pixel outside it.
  const QRegion renewed = canvas.paintEngine()->systemClip();
  QRect area =
      imageToDevice.mapRect(QRectF(QPointF(0, 0), QSizeF(image.size()))).toAlignedRect() & QRect(QPoint(0, 0), target->size());
  if (!renewed.isEmpty()) area &= renewed.boundingRect();
  if (area.isEmpty()) return;
  if (canvas.hasClipping() || renewed.rectCount() > 1 || qint64(area.width()) * area.height() < kBandedPixels) {
    const QTransform world = canvas.worldTransform();
    canvas.setWorldTransform(imageToDevice * devicePixelWorldOf(canvas));
    drawThrough(canvas, imageToDevice, image, resampling);
    canvas.setWorldTransform(world);
    return;
  }
  // The bands write where the painter writes: into the pixels it began on.
  uchar* pixels = const_cast<uchar*>(target->constBits());
  const qsizetype stride = target->bytesPerLine();
  const QImage::Format format = target->format();
  const int depth = target->depth() / 8;
  const QPainter::CompositionMode mode = canvas.compositionMode();
  const qreal opacity = canvas.opacity();
  const bool multiplies = multipliesRows(canvas, *target, image);
  const bool picks = picksRows(canvas, *target, image, imageToDevice, resampling);
  const int bandRows =
      std::max(kLeastBandRows, (area.height() + kBandsPerThread * (kHelpers + 1) - 1) / (kBandsPerThread * (kHelpers + 1)));
  auto bands = std::make_shared<Bands>((area.height() + bandRows - 1) / bandRows);
  bands->copy = [&](int band) {
    const int top = area.top() + band * bandRows;
    const int rows = std::min(bandRows, area.bottom() + 1 - top);
    QImage slice(pixels + top * stride + area.left() * depth, area.width(), rows, stride, format);
    const QTransform imageToSlice = imageToDevice * QTransform::fromTranslate(-area.left(), -top);
    if (multiplies) {
      multiplyBand(slice, imageToSlice, image, resampling);
      return;
    }
    if (picks) {
      drawPickedRows(slice, imageToSlice, image);
      return;
    }
    QPainter painter(&slice);
    painter.setCompositionMode(mode);
    painter.setOpacity(opacity);
    painter.setTransform(imageToSlice);
    drawThrough(painter, imageToDevice, image, resampling);
  };
  QThreadPool& helpers = onUiThread() ? frameHelpers() : backgroundHelpers();
  const int helperCount = std::min(helpersOfThisDraw(), bands->count - 1);
  for (int i = 0; i < helperCount; ++i) {
    helpers.start([bands] {
      tk::giveWayToTheUiThread(backgroundHelpers());
      bands->work();
    });
  }
  bands->work();
  bands->waitUntilDone();
}
