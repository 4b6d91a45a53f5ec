#pragma once

#include <QImage>

// What an image costs the page-image cache: four bytes a pixel, whatever its
// format; an absent image costs nothing.
inline qint64 pageImageBytes(const QImage& image) {
  return image.isNull() ? 0 : qint64(image.width()) * qint64(image.height()) * 4;
}
