#pragma once

#include "folira/widgets/page_image_bytes.h"

#include <QImage>
#include <QRectF>

#include <vector>

// One image of a partial render and the part of the document (document
// coordinates) it shows; the image is absent when nothing could be drawn.
struct PdfRegionImage {
  QImage image;
  QRectF rect;
};

// The sharper image of the visible part of one page, drawn over the page
// image while the display needs more pixels than the page image has.
struct PdfImageWithScaleAndRect {
  std::vector<PdfRegionImage> regions;
  // The pixel ratio (device pixel ratio times zoom) it was made for.
  double scale = 0;
  bool invertColors = false;
  // The visible part of the page when it was made, in document coordinates.
  QRectF rect;

  qint64 getBytes() const {
    qint64 bytes = 0;
    for (const PdfRegionImage& region : regions) bytes += pageImageBytes(region.image);
    return bytes;
  }
};
