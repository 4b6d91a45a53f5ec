#include "pages/study/pdf_view_object_image.h"

#include "folira/drawpath/banded_image_copy.h"
#include "folira/drawpath/scaled_raster_canvas.h"
#include "folira/drawpath/transparent_image.h"

#include <QPainter>

#include <utility>

PdfViewObjectImage::PdfViewObjectImage(std::function<void()> onChanged) : _rest(std::move(onChanged)) {}

void PdfViewObjectImage::_lay(const DevicePlacement& placement, const std::function<void(QPainter&)>& paintObjects) {
  _image = transparentImage(placement.size);
  _placement = placement;
  QPainter painter(&_image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(placement.pageToImage());
  paintObjects(painter);
}

void PdfViewObjectImage::paint(QPainter& canvas, const QRectF& area, qint64 content,
                               const std::function<void(QPainter&)>& paintObjects, bool interactionActive) {
  _paintedExactly = false;
  const std::optional<DevicePlacement> wanted =
      paintsScaledRasterImage(canvas) ? DevicePlacement::covering(area, canvas) : std::nullopt;
  if (!wanted) {
    paintObjects(canvas);
    return;
  }
  const QTransform device = canvas.deviceTransform();
  const bool current = _placement && _content == content;
  const bool exact = current && _placement->servesAs(*wanted, device);
  // At the same scale and whole pixels away, a page too large for one image
  // shows another part of it: laid at once, as painting directly would.
  const bool elsewhere = current && !exact && _placement->liesExactlyUnder(device);
  if (!current || elsewhere || (!exact && !interactionActive && _rest.rested(*wanted))) {
    _lay(*wanted, paintObjects);
    _content = content;
  }
  drawImageInBands(canvas, _placement->imageToDevice(device), _image);
  _paintedExactly = _placement->servesAs(*wanted, device);
}
