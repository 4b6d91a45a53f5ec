#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <optional>

class QPainter;

// Where an image kept at the device's pixels lies under a painter: device
// pixels per page unit and the page point of its top-left pixel corner,
// which lies on a device pixel corner. Backing images are laid at one and
// copied pixel for pixel while the painter still lies on it.
struct DevicePlacement {
  double scale = 0;
  QPointF topLeft;
  QSize size;

  bool operator==(const DevicePlacement&) const = default;

  // Pixels an image may hold (64 MiB); a larger page is covered in its
  // visible part only.
  static constexpr qint64 pixelLimit = 16 * 1024 * 1024;

  // Of an image covering pageRect (page units) under a painter that
  // paintsScaledRasterImage(); none when nothing of it would show.
  static std::optional<DevicePlacement> covering(const QRectF& pageRect, const QPainter& canvas);

  QTransform pageToImage() const;
  // Whether the device lies on it: the same scale, whole pixels apart.
  bool liesExactlyUnder(const QTransform& device) const;
  // Whether an image laid here can be copied pixel for pixel where wanted
  // is asked for under the device.
  bool servesAs(const DevicePlacement& wanted, const QTransform& device) const;
  // From the image's pixels to the device's: a whole-pixel translation when
  // it lies exactly, else through the page.
  QTransform imageToDevice(const QTransform& device) const;
};
