#pragma once

#include "folira/drawpath/recycled_image_buffers.h"

#include <QImage>

// An image of the size with every pixel transparent, in the format ink is
// laid in.
inline QImage transparentImage(QSize size) {
  QImage image = RecycledImageBuffers::image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}
