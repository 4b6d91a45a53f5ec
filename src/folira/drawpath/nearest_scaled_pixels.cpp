/*
 * Works out which image pixel each target pixel takes when an image is drawn unsmoothed through a
 * scale, and copies those pixels out. The factory of() refuses the draws it cannot reproduce and
 * otherwise fixes the written rectangle with a start and a step for each axis. pickRows then walks
 * these steps with plain additions and no bounds checks, relying on of() having trimmed the
 * rectangle. pickedOver wraps the same picking in an image with transparent margins.
 */
#include "folira/drawpath/nearest_scaled_pixels.h"

#include "folira/drawpath/recycled_image_buffers.h"

#include <QtMath>

#include <cstring>

namespace {

// The engine draws larger images and scales another way.
constexpr double kPrecisionLimit = 0x7fff;
constexpr double kScaleLimit = 512;

// Where the engine puts the image: both corners through the transform.
QRectF mappedAsTheEngineMapsIt(const QTransform& imageToTarget, QSize image) {
  qreal left = 0, top = 0, right = image.width(), bottom = image.height();
  imageToTarget.map(left, top, &left, &top);
  imageToTarget.map(right, bottom, &right, &bottom);
  return QRectF(left, top, right - left, bottom - top);
}

bool beyondPrecision(const QTransform& imageToTarget, QSize image, const QRectF& target) {
  return image.width() > kPrecisionLimit || image.height() > kPrecisionLimit || target.left() < -kPrecisionLimit ||
         target.top() < -kPrecisionLimit || target.right() > kPrecisionLimit || target.bottom() > kPrecisionLimit ||
         target.width() > kPrecisionLimit || target.height() > kPrecisionLimit ||
         imageToTarget.m11() >= kScaleLimit || imageToTarget.m22() >= kScaleLimit;
}

// The image position of the first target pixel, in 16.16 fixed point: the
// centre of the pixel mapped back, rounded up and one below.
quint32 firstSourceStep(int pixel, double targetStart, double scale) {
  // With an image drawn at double size from 0, scale is 0.5: pixel 0 starts at 16384 - 1 = 16383
  // and the step is 32768, so pixels 0 and 1 take image pixel 0, and pixels 2 and 3 take image
  // pixel 1. The one below settles ties: at half size the first centre falls on 65536 exactly, and
  // 65535 still picks image pixel 0.
  return quint32(qCeil((pixel + qreal(0.5) - targetStart) * scale * 65536) - 1);
}

}  // namespace

NearestScaledPixels::NearestScaledPixels(const QImage& image, QRect pixels, Steps columns, Steps rows)
    : _image(image), _pixels(pixels), _columns(columns), _rows(rows) {}

std::optional<NearestScaledPixels> NearestScaledPixels::of(const QTransform& imageToTarget, const QImage& image,
                                                           const QRect& clip) {
  // A plain translation has the type TxTranslate, so it is refused here just as rotation and shear
  // are.
  if (imageToTarget.type() != QTransform::TxScale || imageToTarget.m11() <= 0 || imageToTarget.m22() <= 0 ||
      image.format() != QImage::Format_ARGB32_Premultiplied || image.devicePixelRatio() != 1 || image.isNull()) {
    return std::nullopt;
  }
  const QRectF target = mappedAsTheEngineMapsIt(imageToTarget, image.size());
  if (beyondPrecision(imageToTarget, image.size(), target)) return std::nullopt;
  const qreal sx = image.width() / target.width();
  const qreal sy = image.height() / target.height();
  const int columnStep = int(0x00010000 * sx);
  const int rowStep = int(0x00010000 * sy);
  const QRect written = target.normalized().toRect() & clip;
  if (written.isEmpty()) return std::nullopt;
  // Stepping starts at the clipped edge, not at the target's own, so the fraction cut off the step
  // adds up from there.
  const quint32 firstColumn = firstSourceStep(written.left(), target.left(), sx);
  const quint32 firstRow = firstSourceStep(written.top(), target.top(), sy);
  int width = written.width();
  int height = written.height();
  // Rounding may reach a pixel past the image's last row, or past the last
  // pixel its rows hold: the engine then leaves out the last target row or
  // column.
  const int lastRow = int((firstRow + quint32(rowStep * (height - 1))) >> 16);
  if (lastRow < 0 || lastRow >= image.height()) --height;
  const int lastColumn = int((firstColumn + quint32(columnStep * (width - 1))) >> 16);
  const int rowPixels = int(image.bytesPerLine() / qsizetype(sizeof(quint32)));
  if (lastColumn < 0 || lastColumn >= rowPixels) --width;
  if (width <= 0 || height <= 0) return std::nullopt;
  return NearestScaledPixels(image, QRect(written.topLeft(), QSize(width, height)), {firstColumn, columnStep},
                             {firstRow, rowStep});
}

// The rows asked for must lie within pixels(), and each output row needs room for its full width.
// Row first is reached by multiplying, which gives the same position as stepping there, so bands
// picked separately join without a seam.
void NearestScaledPixels::pickRows(int first, int count, uchar* rows, qsizetype stride) const {
  const int width = _pixels.width();
  const auto columnStep = quint32(_columns.step);
  quint32 row = _rows.first + quint32(_rows.step) * quint32(first);
  for (int y = 0; y < count; ++y, row += quint32(_rows.step)) {
    const auto* source = reinterpret_cast<const quint32*>(_image.constBits() + qsizetype(row >> 16) * _image.bytesPerLine());
    auto* picked = reinterpret_cast<quint32*>(rows + y * stride);
    quint32 column = _columns.first;
    for (int x = 0; x < width; ++x, column += columnStep) picked[x] = source[column >> 16];
  }
}

QImage NearestScaledPixels::pickedOver(const QRect& area) const {
  if (!area.contains(_pixels)) return {};
  QImage picked = RecycledImageBuffers::image(area.size(), QImage::Format_ARGB32_Premultiplied);
  const QRect inside = _pixels.translated(-area.topLeft());
  const qsizetype pixelBytes = sizeof(quint32);
  for (int y = 0; y < picked.height(); ++y) {
    uchar* row = picked.scanLine(y);
    // The buffer is not taken to be cleared, so whatever pickRows will not write is zeroed here.
    if (y < inside.top() || y > inside.bottom()) {
      std::memset(row, 0, std::size_t(picked.width() * pixelBytes));
      continue;
    }
    // For an area 10 wide with picked columns 3 to 7, this clears 3 pixels on the left and 10 - 1
    // - 7 = 2 on the right.
    std::memset(row, 0, std::size_t(inside.left() * pixelBytes));
    std::memset(row + (inside.right() + 1) * pixelBytes, 0, std::size_t((picked.width() - 1 - inside.right()) * pixelBytes));
  }
  pickRows(0, inside.height(), picked.scanLine(inside.top()) + inside.left() * pixelBytes, picked.bytesPerLine());
  return picked;
}
