#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <optional>

// One paint onto canvas of shapes kept as device-pixel images: where each
// image goes, the scratch image they are painted on, and the canvas switched
// between map units and device pixels as images and straight shapes follow
// each other. An image is painted with the device transform moved by whole
// pixels only and drawn back one to one, so what it shows is what painting
// the shapes straight onto the canvas shows, within the rounding of blending
// them in one step. The canvas's world transform is the map's when the frame
// starts and again when it ends.
class DeviceImageFrame {
 public:
  struct Placement {
    // Map units to the image's pixels.
    QTransform placement;
    QPoint origin;
    QSize size;
  };
  // Images larger than this are not kept: shapes that big are a few in view,
  // and painting them straight costs less than their image.
  static constexpr qint64 maxImagePixels = 512 * 512;

  DeviceImageFrame(QPainter& canvas, QImage& scratch);
  ~DeviceImageFrame();
  DeviceImageFrame(const DeviceImageFrame&) = delete;
  DeviceImageFrame& operator=(const DeviceImageFrame&) = delete;

  // Where shapes within area (map units) go; none when they are not to be
  // kept.
  std::optional<Placement> place(const QRectF& area) const;
  // Whether an image made for one placement shows the same for the other.
  static bool samePlacement(const QTransform& a, const QTransform& b);
  // The scratch image cleared over size, with its painter set to placement.
  QPainter& scratchFor(const Placement& placed);
  QImage copyScratch(QSize size) const { return _scratch.copy(QRect(QPoint(0, 0), size)); }
  void blit(const QImage& image, QPoint origin);
  // Before shapes are painted straight; returns false for the callers that
  // fall back to that.
  bool toMapUnits();

 private:
  QPainter& _canvas;
  QImage& _scratch;
  const QTransform _mapWorld;
  const QTransform _device;
  // The world transform under which the device transform is the identity.
  const QTransform _deviceWorld;
  bool _inDeviceUnits = false;
  std::optional<QPainter> _scratchPainter;
};
