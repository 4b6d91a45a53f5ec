#include "utils/device_image_frame.h"

#include <cmath>

namespace {

// Panning by whole pixels moves the translation by whole pixels, which the
// placement takes off again; what is left differs only by rounding.
constexpr double samePlacementTolerance = 1e-6;
// The scratch image grows in these steps, so that a few larger images do
// not make it again and again.
constexpr int scratchStep = 64;

int roundedUpToStep(int value) { return (value + scratchStep - 1) / scratchStep * scratchStep; }

}  // namespace

DeviceImageFrame::DeviceImageFrame(QPainter& canvas, QImage& scratch)
    : _canvas(canvas),
      _scratch(scratch),
      _mapWorld(canvas.worldTransform()),
      _device(canvas.deviceTransform()),
      _deviceWorld(_device.inverted() * _mapWorld) {}

DeviceImageFrame::~DeviceImageFrame() { toMapUnits(); }

std::optional<DeviceImageFrame::Placement> DeviceImageFrame::place(const QRectF& area) const {
  // Blending an image once is what painting each of its shapes at the
  // painter's opacity shows only where none of them overlap.
  if (_canvas.opacity() < 1) return std::nullopt;
  // A pixel more on each side holds the antialiased edges.
  const QRectF bounds = _device.mapRect(area).adjusted(-1, -1, 1, 1);
  const QPoint origin(int(std::floor(bounds.left())), int(std::floor(bounds.top())));
  const QSize size(int(std::ceil(bounds.right())) - origin.x(), int(std::ceil(bounds.bottom())) - origin.y());
  if (size.isEmpty() || qint64(size.width()) * size.height() > maxImagePixels) return std::nullopt;
  return Placement{_device * QTransform::fromTranslate(-origin.x(), -origin.y()), origin, size};
}

bool DeviceImageFrame::samePlacement(const QTransform& a, const QTransform& b) {
  return a.m11() == b.m11() && a.m12() == b.m12() && a.m21() == b.m21() && a.m22() == b.m22() &&
         std::abs(a.dx() - b.dx()) < samePlacementTolerance && std::abs(a.dy() - b.dy()) < samePlacementTolerance;
}

QPainter& DeviceImageFrame::scratchFor(const Placement& placed) {
  const QSize size = placed.size;
  if (_scratch.width() < size.width() || _scratch.height() < size.height()) {
    _scratchPainter.reset();
    _scratch = QImage(roundedUpToStep(std::max(_scratch.width(), size.width())),
                      roundedUpToStep(std::max(_scratch.height(), size.height())), QImage::Format_ARGB32_Premultiplied);
  }
  if (!_scratchPainter) {
    _scratchPainter.emplace(&_scratch);
    _scratchPainter->setRenderHints(_canvas.renderHints());
  }
  QPainter& painter = *_scratchPainter;
  painter.resetTransform();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setTransform(placed.placement);
  return painter;
}

void DeviceImageFrame::blit(const QImage& image, QPoint origin) {
  if (!_inDeviceUnits) _canvas.setWorldTransform(_deviceWorld);
  _inDeviceUnits = true;
  _canvas.drawImage(QPointF(origin), image);
}

bool DeviceImageFrame::toMapUnits() {
  if (_inDeviceUnits) _canvas.setWorldTransform(_mapWorld);
  _inDeviceUnits = false;
  return false;
}
