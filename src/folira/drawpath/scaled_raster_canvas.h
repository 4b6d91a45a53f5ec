#pragma once

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <cmath>

// The image whose pixels the painter writes: its own device, the pixels of
// a pixmap, or the backing store a widget is drawn into (the device
// transform then maps to that image's pixels, the widget's offset in it
// included). None for vector output.
inline QImage* rasterTargetOf(const QPainter& canvas) {
  const QPaintEngine* engine = canvas.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
  QPaintDevice* target = engine->paintDevice();
  return target && target->devType() == QInternal::Image ? static_cast<QImage*>(target) : nullptr;
}

// The world transform under which the painter's coordinates are the pixels
// of the image it paints (its device transform's own part, the widget's
// offset in a backing store and the pixel ratio, undone).
inline QTransform devicePixelWorldOf(const QPainter& canvas) {
  return (canvas.worldTransform().inverted() * canvas.deviceTransform()).inverted();
}

// Whether the painter paints the pixels of a raster image, through a
// transform that scales alike in x and y and translates, without rotation:
// what images kept at the device's pixels can be copied onto.
inline bool paintsScaledRasterImage(const QPainter& canvas) {
  if (!rasterTargetOf(canvas)) return false;
  const QTransform device = canvas.deviceTransform();
  return device.type() <= QTransform::TxScale && device.m11() > 0 && std::abs(device.m11() - device.m22()) < 1e-9;
}
