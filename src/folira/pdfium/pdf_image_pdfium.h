#pragma once

#include "folira/pdfium/pdf_image.h"

#include <cstdint>
#include <memory>

// A bitmap rendered by PDFium. Images created from it share the buffer, so
// disposing the bitmap never pulls pixels from under an image.
class PdfImagePdfium final : public PdfImage {
 public:
  using Pixels = std::shared_ptr<uint8_t[]>;

  PdfImagePdfium(int width, int height, Pixels pixels);

  int width() const override { return _width; }
  int height() const override { return _height; }
  QCoro::Task<QImage> createImage(bool invertColorsForDarkMode = false) const override;
  void dispose() override { _pixels.reset(); }

  // The dark page mode on raw B, G, R, A bytes: each pixel moves by
  // 255 - 2 * its Rec. 709 luma, clamped; alpha stays.
  static void invertForDarkMode(uint8_t* pixels, size_t byteCount);

 private:
  int _width;
  int _height;
  Pixels _pixels;
};
