#pragma once

#include <QImage>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <optional>

class QPainter;

// The selected ink drawn once into an image of device pixels that the frames
// of a drag only move: thousands of selected strokes cost one image copy a
// frame instead of being laid again. The image covers the view and a quarter
// of it on each side, clipped to the ink. It is drawn again when the ink
// changes (its content key), when the painter's scale changes (a zoom, another
// device pixel ratio), or when the drag brings ink into view that lies
// beyond the image. A view that is turned is drawn directly, as an image
// would have to be turned as well. UI thread only.
class SelectionInkImage {
 public:
  // Paints the ink in scene units on the painter it is given.
  using InkPainter = std::function<void(QPainter&)>;
  // A rectangle around everything the ink marks, in scene units.
  using InkBounds = std::function<QRectF()>;

  // Paints the ink of this content moved by preview (scene units) under the
  // painter's world transform (scene to logical pixels) on a device whose
  // logical size is viewport. Bounds and ink are asked for only when the
  // image is drawn again.
  void paint(QPainter& painter, const QTransform& preview, const QSizeF& viewport, qint64 content,
             const InkBounds& bounds, const InkPainter& ink);
  // Frees the image; the next paint draws it anew.
  void clear();
  // How often the image was drawn; a measure for tests.
  int redraws() const { return _redraws; }

 private:
  bool _covers(const QTransform& shown, const QSizeF& deviceSize) const;
  void _redraw(const QTransform& drawn, const QTransform& shown, const QSizeF& deviceSize, const InkPainter& ink);

  std::optional<qint64> _content;
  QRectF _inkBounds;
  QImage _image;
  // The device pixels the image holds, where the ink lay when it was drawn;
  // empty when none of the ink was near the view.
  QRect _area;
  // Scene to image pixels, and the scale part of the painter's device
  // transform when it was drawn.
  QTransform _sceneToImage;
  QTransform _drawnScale;
  bool _drawn = false;
  int _redraws = 0;
};
