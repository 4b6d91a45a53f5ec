#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

// The image operations page images are made of. Every result is a new
// premultiplied ARGB image; none of them touches the UI, so all of them may
// run on a worker thread.

// Pixels of a page image's expansion margins.
struct PageImageMargins {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;

  // Margins of at most one pixel are not worth a composition.
  bool needsComposition() const { return left > 1 || right > 1 || top > 1 || bottom > 1; }
};

// width x height pixels of one colour.
QImage createBlankImage(int width, int height, const QColor& color);
// The image with margins of the colour added on all four sides; the size is
// rounded to whole pixels, halves away from zero.
QImage expandImageHorizontally(const QImage& image, const QColor& marginColor, const PageImageMargins& margins);
// The image resized by the factor, each side rounded to whole pixels.
QImage scaleImage(const QImage& image, double factor);
// The part of a picture page showing `regionInPageDefault` (points, page
// origin) at `scale`: `pointsPerPixel` points make one picture pixel; what
// lies outside the picture stays transparent.
QImage clipImage(const QImage& picture, const QRectF& regionInPageDefault, double pointsPerPixel, double scale);
