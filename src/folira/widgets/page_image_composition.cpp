/*
 * Makes page images by allocating a target in whole pixels and painting the source into it. Pixels
 * the source does not reach keep the margin colour or stay transparent, and the three operations
 * that take an image resample it through one smooth drawing routine.
 */
#include "folira/widgets/page_image_composition.h"

#include <QPainter>

#include <cmath>

namespace {

int roundedPixels(double value) { return int(std::lround(value)); }

QImage transparentImage(int width, int height) {
  // A negative side becomes 0, which gives a null image; the fill is needed because QImage leaves
  // new pixels uninitialised.
  QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void drawSmoothly(QImage& target, const QRectF& targetRect, const QImage& source, const QRectF& sourceRect) {
  QPainter painter(&target);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(targetRect, source, sourceRect);
}

}  // namespace

QImage createBlankImage(int width, int height, const QColor& color) {
  QImage image = transparentImage(width, height);
  image.fill(color);
  return image;
}

QImage expandImageHorizontally(const QImage& image, const QColor& marginColor, const PageImageMargins& margins) {
  // Margins are summed before rounding: a width of 100 with 10.25 on each side gives 120.5, so 121
  // pixels.
  QImage expanded = createBlankImage(roundedPixels(image.width() + margins.left + margins.right),
                                     roundedPixels(image.height() + margins.top + margins.bottom), marginColor);
  drawSmoothly(expanded, QRectF(QPointF(margins.left, margins.top), QSizeF(image.size())), image,
               QRectF(image.rect()));
  return expanded;
}

QImage scaleImage(const QImage& image, double factor) {
  QImage scaled = transparentImage(roundedPixels(image.width() * factor), roundedPixels(image.height() * factor));
  drawSmoothly(scaled, QRectF(scaled.rect()), image, QRectF(image.rect()));
  return scaled;
}

QImage clipImage(const QImage& picture, const QRectF& regionInPageDefault, double pointsPerPixel, double scale) {
  QImage clipped = transparentImage(roundedPixels(regionInPageDefault.width() * scale),
                                    roundedPixels(regionInPageDefault.height() * scale));
  // At 0.5 points a pixel, a region 50 points wide starting at 100 reads 100 picture pixels from
  // column 200; at scale 2 they fill 100 target pixels.
  const QRectF source(regionInPageDefault.left() / pointsPerPixel, regionInPageDefault.top() / pointsPerPixel,
                      regionInPageDefault.width() / pointsPerPixel, regionInPageDefault.height() / pointsPerPixel);
  drawSmoothly(clipped, QRectF(clipped.rect()), picture, source);
  return clipped;
}
