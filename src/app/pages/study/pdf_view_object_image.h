#pragma once

#include "folira/drawpath/device_placement.h"
#include "folira/drawpath/placement_rest.h"

#include <QImage>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

// The pictures and text boxes of one page kept in an image at the device
// scale, so that a pan copies them and a zoom draws them scaled instead of
// laying out hundreds of text boxes and resampling pictures every frame.
// The image is laid again when what it shows changes and, at a new zoom or
// sub-pixel scroll, once the view rests. Painting on a device that is not a
// raster image scaled without rotation (pictures, PDF) draws the objects
// directly. UI thread only.
class PdfViewObjectImage {
 public:
  // onChanged asks the host to repaint: the view came to rest.
  explicit PdfViewObjectImage(std::function<void()> onChanged);

  // area: the part of page space the objects draw in, in page units;
  // content names what paintObjects draws there (another lays the image
  // again); while interactionActive the image is only drawn transformed.
  void paint(QPainter& canvas, const QRectF& area, qint64 content, const std::function<void(QPainter&)>& paintObjects,
             bool interactionActive);
  // Whether the last paint copied the image pixel for pixel.
  bool paintedExactly() const { return _paintedExactly; }

 private:
  void _lay(const DevicePlacement& placement, const std::function<void(QPainter&)>& paintObjects);

  std::optional<DevicePlacement> _placement;
  std::optional<qint64> _content;
  QImage _image;
  PlacementRest _rest;
  bool _paintedExactly = false;
};
