/*
 * Paints a page's objects into an image and draws that image into each frame. paint compares the
 * image with the placement and content wanted now, then lays it at once, hands the work to a
 * worker or just draws what it has. The worker's result is taken over on a later turn of the event
 * loop, which then asks for a repaint, so the next paint judges it afresh.
 */
#include "pages/study/pdf_view_object_image.h"

#include "folira/drawpath/banded_image_copy.h"
#include "folira/drawpath/ink_workers.h"
#include "folira/drawpath/scaled_raster_canvas.h"
#include "folira/drawpath/transparent_image.h"
#include "toolkit/async/next_loop_turn.h"
#include "toolkit/async/value_or_reported.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPainter>

#include <utility>

namespace {

// Runs on the UI thread and on workers alike, so it may use nothing but its arguments.
QImage objectImageLaidAt(const DevicePlacement& placement, const PdfViewObjectImage::Drawing& drawing) {
  QImage image = transparentImage(placement.size);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(placement.pageToImage());
  drawing(painter);
  return image;
}

}  // namespace

PdfViewObjectImage::PdfViewObjectImage(std::function<void()> onChanged)
    : _onChanged(onChanged), _resampled(onChanged), _rest(onChanged) {}

void PdfViewObjectImage::paint(QPainter& canvas, const QRectF& area, Content content, const Drawing& paintObjects,
                               const DetachedDrawing& detachedObjects, bool interactionActive) {
  _paintedExactly = false;
  const std::optional<DevicePlacement> wanted =
      paintsScaledRasterImage(canvas) ? DevicePlacement::covering(area, canvas) : std::nullopt;
  if (!wanted) {
    paintObjects(canvas);
    return;
  }
  const QTransform device = canvas.deviceTransform();
  // _content is set wherever _placement is, so it can be read here. Only the objects count is
  // compared: new pictures alone must not force an image to be laid in this frame.
  const bool shown = _placement && _content->objects == content.objects;
  const bool exact = shown && _placement->servesAs(*wanted, device);
  // At the same scale and whole pixels away, a page too large for one image
  // shows another part of it: laid at once, as painting directly would.
  const bool elsewhere = shown && !exact && _placement->liesExactlyUnder(device);
  PlacementRest::Hold hold = PlacementRest::Hold::rested;
  if (!shown || elsewhere) {
    _image = objectImageLaidAt(*wanted, paintObjects);
    _placement = wanted;
    _content = content;
    ++_generation;
  } else if (!exact) {
    hold = _rest.hold(*wanted, interactionActive);
    // One worker at a time: a wish that comes up while one runs is taken up by a later paint.
    if (hold == PlacementRest::Hold::rested && !_laying) _layOnWorker(*wanted, detachedObjects(), content);
  } else if (_content != content && !_laying) {
    // Pictures decoded anew, at a zoom the view may hold for a while: the
    // image with the old ones shows until the worker is done.
    _layOnWorker(*_placement, detachedObjects(), content);
  }
  _resampled.draw(canvas, _placement->imageToDevice(device), _image, _image.rect(),
                  hold == PlacementRest::Hold::moving ? ImageResampling::nearest : ImageResampling::smooth);
  _paintedExactly = _content == content && _placement->servesAs(*wanted, device);
}

void PdfViewObjectImage::_layOnWorker(const DevicePlacement& placement, Drawing drawing, Content content) {
  _laying = true;
  QFuture<QImage> laying = InkWorkers::run(InkWorkers::backingPriority, [placement, drawing = std::move(drawing)] {
    return objectImageLaidAt(placement, drawing);
  });
  // The lambda captures nothing; its arguments are copied into the coroutine and outlast this
  // call. self may be used only after alive was checked.
  [](PdfViewObjectImage* self, std::weak_ptr<bool> alive, QFuture<QImage> laying, DevicePlacement placement,
     Content content, qint64 generation) -> QCoro::Task<void> {
    QImage image =
        co_await tk::valueOrReported(std::move(laying), QStringLiteral("绘制页面图文失败 (page object image)"));
    co_await tk::nextLoopTurn();
    if (alive.expired()) co_return;
    // Cleared before the image is judged, as a dropped image must not block the next laying.
    self->_laying = false;
    if (image.isNull() || generation != self->_generation) co_return;
    self->_image = std::move(image);
    self->_placement = placement;
    self->_content = content;
    if (self->_onChanged) self->_onChanged();
  }(this, _alive, std::move(laying), placement, content, _generation);
}
