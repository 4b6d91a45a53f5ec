#pragma once

#include <QImage>
#include <QRectF>
#include <QTransform>

class QPainter;
class QPicture;

// A picture of selected strokes rasterised once at the resolution it rests
// at, so that a frame of a running move, resize or rotation draws one
// transformed image instead of replaying every stroke. It is rasterised
// again only when the resting scale changes or the resting view needs a
// part it does not hold.
class LassoStrokeRaster {
 public:
  // Draws picture as the canvas's current transform places it; rest is the
  // world transform under which the picture lies while nothing moves.
  void draw(QPainter& canvas, const QPicture& picture, const QTransform& rest);
  // The next draw rasterises again.
  void invalidate() { _image = QImage(); }
  int rasterizations() const { return _rasterizations; }

 private:
  bool _holds(const QTransform& restDevice, const QRectF& needed) const;
  void _rasterize(const QPicture& picture, const QTransform& restDevice, const QRectF& needed);

  QImage _image;
  // Maps picture coordinates to the image's pixels.
  QTransform _pictureToImage;
  // The part of the picture the image holds, in picture coordinates.
  QRectF _held;
  int _rasterizations = 0;
};
