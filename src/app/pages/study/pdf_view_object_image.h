#pragma once

#include "folira/drawpath/device_placement.h"
#include "folira/drawpath/placement_rest.h"
#include "folira/drawpath/resampled_image_copy.h"

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

// The pictures and text boxes of one page kept in an image at the device
// scale, so that a pan copies them and a zoom draws them scaled instead of
// laying out hundreds of text boxes and resampling pictures every frame.
// The image is laid again at once when the objects change; when only their
// pictures are decoded anew, and at a new zoom or sub-pixel scroll once the
// view rests, it is laid again on a worker thread,
// from a drawing that holds its own copy of the objects, while the old
// image is drawn transformed (from the nearest pixel while the view moves
// or a gesture is active, smoothly once a frame repeats the last
// placement, and then resampled for the frames at rest); it is swapped in
// when laid unless the objects changed meanwhile. Painting on a device that
// is not a raster image scaled without rotation (pictures, PDF) draws the
// objects directly. UI thread only.
class PdfViewObjectImage {
 public:
  // Draws the objects in page units.
  using Drawing = std::function<void(QPainter&)>;
  // Of the objects drawn now: a drawing that touches only what it holds,
  // so that a worker may run it.
  using DetachedDrawing = std::function<Drawing()>;

  // What the objects look like: their list, their versions and the night
  // colours, and the pictures decoded for them (a sharper decode only
  // refines what the image shows).
  struct Content {
    qint64 objects = 0;
    qint64 pictures = 0;

    bool operator==(const Content&) const = default;
  };

  // onChanged asks the host to repaint: the view came to rest, or an image
  // laid on a worker arrived.
  explicit PdfViewObjectImage(std::function<void()> onChanged);

  // area: the part of page space the objects draw in, in page units;
  // content names what paintObjects draws there (another lays the image
  // again); while interactionActive the image is only drawn transformed.
  void paint(QPainter& canvas, const QRectF& area, Content content, const Drawing& paintObjects,
             const DetachedDrawing& detachedObjects, bool interactionActive);
  // Whether the last paint copied the image pixel for pixel.
  bool paintedExactly() const { return _paintedExactly; }
  // Whether a worker lays the image at a new placement.
  bool isLaying() const { return _laying; }
  // Whether a worker resamples the image to the placement the view holds.
  bool isResampling() const { return _resampled.isResampling(); }

 private:
  void _layOnWorker(const DevicePlacement& placement, Drawing drawing, Content content);

  std::function<void()> _onChanged;
  std::optional<DevicePlacement> _placement;
  // What the image shows.
  std::optional<Content> _content;
  QImage _image;
  // As the frames at rest draw it until it is laid again there.
  ResampledImageCopy _resampled;
  PlacementRest _rest;
  bool _paintedExactly = false;
  bool _laying = false;
  // Raised by every image laid at once: a worker's older image is dropped.
  qint64 _generation = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
