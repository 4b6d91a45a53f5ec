#pragma once

#include <QCoroTask>
#include <QImage>

// A rendered page bitmap: width x height pixels of B, G, R, A bytes, rows
// of width x 4 bytes, top row first.
class PdfImage {
 public:
  virtual ~PdfImage() = default;

  virtual int width() const = 0;
  virtual int height() const = 0;
  // With `invertColorsForDarkMode` every pixel's brightness is mirrored
  // while its colour differences stay; the bitmap itself is not changed.
  virtual QCoro::Task<QImage> createImage(bool invertColorsForDarkMode = false) const = 0;
  // Releases the bitmap; images created before keep their own reference.
  virtual void dispose() = 0;
};
