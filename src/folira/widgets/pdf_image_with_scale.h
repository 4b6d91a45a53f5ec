#pragma once

#include <QImage>

// One page image and what it was made for: the render scale (pixels per PDF
// point) and whether the page colours were inverted for dark mode.
struct PdfImageWithScale {
  QImage image;
  double scale = 0;
  bool invertColors = false;

  // Scales compare exactly: any other scale asks for a new image.
  bool isMadeFor(double otherScale, bool otherInvertColors) const {
    return scale == otherScale && invertColors == otherInvertColors;
  }
};
