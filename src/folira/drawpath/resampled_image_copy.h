#pragma once

#include <QImage>
#include <QRect>
#include <QTransform>

class QPainter;
enum class ImageResampling;

// Draws a part of an image as drawImageInBands() does, and keeps it
// resampled smoothly to the device pixels a view holds it at: the frames at
// rest that follow a zoom, until the image is laid again at that zoom, copy
// those pixels instead of resampling the image again each. Another image,
// part or transform makes a new copy; a copy pixel for pixel or from the
// nearest pixel (a view in motion) lets it go. For painters that
// paintsScaledRasterImage(); UI thread only.
class ResampledImageCopy {
 public:
  // imageToDevice maps the image's pixels to the device's; part is in the
  // image's pixels.
  void draw(QPainter& canvas, const QTransform& imageToDevice, const QImage& image, const QRect& part,
            ImageResampling resampling);

 private:
  bool _holds(const QTransform& imageToDevice, const QImage& image, const QRect& part) const;
  bool _resample(QPainter& canvas, const QTransform& partToDevice, const QImage& pixels);

  qint64 _source = 0;
  QRect _part;
  QTransform _imageToDevice;
  // Device pixels the copy covers.
  QRect _pixels;
  QImage _copy;
};
