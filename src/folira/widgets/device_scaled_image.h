#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class QPainter;
class QRect;
class QRectF;

// A page image drawn into its rectangle on a raster device. An image that
// has the device's pixels there is copied pixel for pixel; any other is kept
// resampled to the device pixels it covers once the same placement (scale
// and sub-pixel phase) is asked for a third time in a row, so that a scroll
// copies pixels instead of resampling the whole page every frame, while a
// pinch, whose scale changes every frame, resamples as before: a frame may
// paint twice (an update and a forced repaint), and a copy made for its
// second paint, which costs a page-sized image to fill, resample and copy,
// would be thrown away by the next frame of the pinch. A copy resampled
// without smoothing (while the view moves) is never shown once smoothing is
// asked for again. A copy larger than maxPixels (a page at a high zoom) is
// kept in square tiles, only those on the painted device: a scroll then
// resamples the tiles it uncovers instead of the whole view every frame.
// Given a way to ask for a repaint, a smooth ask at another scale than the
// last ask, or after asks without smoothing (the rest after a zoom), draws
// without smoothing, as the zoom's frames did, while a worker makes the
// smooth copy: smoothing a page-sized image takes longer than a frame. A
// copy that is in is shown by the paints that ask for its placement, however
// many times it was asked.
// Copies the image pixel for pixel where the rectangle puts it on whole
// device pixels at its own size (within a thousandth of a pixel); false,
// drawing nothing, otherwise.
bool copyIfOnDevicePixels(QPainter& painter, const QRectF& rect, const QImage& image);

class DeviceScaledImage {
 public:
  static constexpr qint64 maxPixels = 4 * 1024 * 1024;
  static constexpr int tileSide = 256;

  // onReady asks the host to repaint: a copy made on a worker is in.
  explicit DeviceScaledImage(std::function<void()> onReady = {});
  DeviceScaledImage(const DeviceScaledImage&) = delete;
  DeviceScaledImage& operator=(const DeviceScaledImage&) = delete;

  // Whether a smooth draw may show the image unsmoothed until the worker's
  // copy is in.
  enum class Smoothing { mayFollow, now };

  void draw(QPainter& painter, const QRectF& rect, const QImage& image, Smoothing smoothing = Smoothing::mayFollow);

 private:
  struct Placement {
    qint64 source = 0;
    QSizeF size;
    QPointF phase;
    bool smooth = true;
    bool operator==(const Placement&) const = default;
  };

  // Asked for by the last paints, how many in a row.
  std::optional<Placement> _asked;
  int _timesAsked = 0;
  void copyTiles(QPainter& painter, const QImage& image, QSizeF size, QRect pixels);
  bool resamplesOnWorker(const Placement& placement, bool rescaled, QPainter& painter, const QRect& pixels) const;
  void resampleOnWorker(const Placement& placement, const QImage& image, QSizeF size, QSize pixels);
  void keep(const Placement& placement);

  std::function<void()> _onReady;
  std::optional<Placement> _resampling;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  std::optional<Placement> _made;
  QImage _scaled;
  // Of _made, by their column and row in its device pixels.
  std::map<std::pair<int, int>, QImage> _tiles;
};
