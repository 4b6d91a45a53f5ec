#pragma once

#include <QFuture>
#include <QImage>
#include <QRect>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
enum class ImageResampling;

// Draws a part of an image as drawImageInBands() does, and keeps it
// resampled smoothly to the device pixels a view holds it at: the frames at
// rest that follow a zoom, until the image is laid again at that zoom, copy
// those pixels instead of resampling the image again each. Resampling a
// page-sized image smoothly takes longer than a frame, so a worker makes
// the copy while the frames draw the image from the nearest pixel, and the
// host is asked to repaint once it is in; the worker first picks those
// nearest pixels, which the frames then copy too. Another image, part or transform
// asks for a new copy; a draw pixel for pixel or from the nearest pixel (a
// view in motion) lets it go. For painters that paintsScaledRasterImage();
// UI thread only.
class ResampledImageCopy {
 public:
  // onReady asks the host to repaint: a copy made on a worker is in.
  explicit ResampledImageCopy(std::function<void()> onReady);
  ResampledImageCopy(const ResampledImageCopy&) = delete;
  ResampledImageCopy& operator=(const ResampledImageCopy&) = delete;

  // imageToDevice maps the image's pixels to the device's; part is in the
  // image's pixels.
  void draw(QPainter& canvas, const QTransform& imageToDevice, const QImage& image, const QRect& part,
            ImageResampling resampling);
  // Whether a worker is making a copy.
  bool isResampling() const { return _resampling; }
  // The worker's task while isResampling(): until it ends, the worker holds
  // the pixels of the image it was given, and writing into that image copies
  // it whole first.
  QFuture<void> resamplingTask() const { return _task; }

 private:
  // What a copy is of, and the device pixels it covers.
  struct Source {
    qint64 image = 0;
    QRect part;
    QTransform imageToDevice;
    QRect pixels;

    bool operator==(const Source&) const = default;
  };

  void _resampleOnWorker(const Source& source, const QImage& image, bool withNearest);

  std::function<void()> _onReady;
  // What the last smooth draw asked for.
  std::optional<Source> _wanted;
  bool _resampling = false;
  QFuture<void> _task;
  Source _held;
  QImage _copy;
  // The nearest pixels that the frames show until the copy is in.
  Source _nearestOf;
  QImage _nearest;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
