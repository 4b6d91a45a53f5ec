#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <map>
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
// Copies the image pixel for pixel where the rectangle puts it on whole
// device pixels at its own size (within a thousandth of a pixel); false,
// drawing nothing, otherwise.
bool copyIfOnDevicePixels(QPainter& painter, const QRectF& rect, const QImage& image);

class DeviceScaledImage {
 public:
  static constexpr qint64 maxPixels = 4 * 1024 * 1024;
  static constexpr int tileSide = 256;

  void draw(QPainter& painter, const QRectF& rect, const QImage& image);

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

  std::optional<Placement> _made;
  QImage _scaled;
  // Of _made, by their column and row in its device pixels.
  std::map<std::pair<int, int>, QImage> _tiles;
};
