#include "folira/pdfium/pdf_image_pdfium.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void releasePixels(void* info) { delete static_cast<PdfImagePdfium::Pixels*>(info); }

// B, G, R, A bytes in memory are one little-endian 0xAARRGGBB word. The
// image is read-only over the buffer: painting on it copies first.
QImage wrapPixels(const PdfImagePdfium::Pixels& pixels, int width, int height, QImage::Format format) {
  return QImage(static_cast<const uchar*>(pixels.get()), width, height, qsizetype(width) * 4, format, releasePixels,
                new PdfImagePdfium::Pixels(pixels));
}

bool allOpaque(const uint8_t* pixels, size_t byteCount) {
  bool opaque = true;
  for (size_t i = 3; i < byteCount; i += 4) opaque &= pixels[i] == 255;
  return opaque;
}

// PDFium leaves straight alpha; painters blend premultiplied pixels several
// times faster. Where every pixel is opaque (a page rendered over an opaque
// background) both forms are the same bytes and the buffer is shown as it
// is; otherwise the image is premultiplied into a copy.
QImage premultiplied(const PdfImagePdfium::Pixels& pixels, int width, int height) {
  if (allOpaque(pixels.get(), size_t(width) * size_t(height) * 4)) {
    return wrapPixels(pixels, width, height, QImage::Format_ARGB32_Premultiplied);
  }
  return wrapPixels(pixels, width, height, QImage::Format_ARGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage invertedCopy(PdfImagePdfium::Pixels pixels, int width, int height) {
  const size_t byteCount = size_t(width) * size_t(height) * 4;
  auto inverted = PdfImagePdfium::Pixels(new uint8_t[byteCount]);
  std::memcpy(inverted.get(), pixels.get(), byteCount);
  PdfImagePdfium::invertForDarkMode(inverted.get(), byteCount);
  return premultiplied(inverted, width, height);
}

uint8_t shifted(uint8_t channel, long shift) {
  return uint8_t(std::clamp<long>(channel + shift, 0, 255));
}

}  // namespace

PdfImagePdfium::PdfImagePdfium(int width, int height, Pixels pixels)
    : _width(width), _height(height), _pixels(std::move(pixels)) {}

QCoro::Task<QImage> PdfImagePdfium::createImage(bool invertColorsForDarkMode) const {
  if (!_pixels) co_return QImage();
  // The pixel loops stay off the UI loop; only the finished image comes back.
  QFuture<QImage> converting = invertColorsForDarkMode ? QtConcurrent::run(invertedCopy, _pixels, _width, _height)
                                                       : QtConcurrent::run(premultiplied, _pixels, _width, _height);
  co_return co_await converting;
}

void PdfImagePdfium::invertForDarkMode(uint8_t* pixels, size_t byteCount) {
  for (size_t i = 0; i + 3 < byteCount; i += 4) {
    const uint8_t blue = pixels[i];
    const uint8_t green = pixels[i + 1];
    const uint8_t red = pixels[i + 2];
    const long luma = std::lround(0.2126 * red + 0.7152 * green + 0.0722 * blue);
    const long shift = 255 - 2 * luma;
    pixels[i] = shifted(blue, shift);
    pixels[i + 1] = shifted(green, shift);
    pixels[i + 2] = shifted(red, shift);
  }
}
