#pragma once

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <cmath>

// Whether the painter paints the pixels of a raster image, through a
// transform that scales alike in x and y and translates, without rotation:
// what images kept at the device's pixels can be copied onto.
inline bool paintsScaledRasterImage(const QPainter& canvas) {
  const QPaintEngine* engine = canvas.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || canvas.device()->devType() != QInternal::Image) return false;
  const QTransform device = canvas.deviceTransform();
  return device.type() <= QTransform::TxScale && device.m11() > 0 && std::abs(device.m11() - device.m22()) < 1e-9;
}
