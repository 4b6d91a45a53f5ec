#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The stored samples of a PNG file whose pixels a PDF reader can take as
// they are: 8-bit grey or RGB, no palette, no transparency, not interlaced.
// Such a file's image data is a zlib stream of rows, each led by its filter
// type, which is what a Flate stream with PNG predictors holds: the picture
// is embedded without being decoded and compressed again.
struct PdfNativePngSamples {
  // None for a file that is not such a PNG, or whose chunks do not check.
  static std::optional<PdfNativePngSamples> of(QByteArrayView file);

  // Blue, green, red and 255 for each pixel, rows top first: for a writer
  // that takes pixels. Raises PdfException when the data is not what the
  // header says.
  QByteArray bgrx() const;

  int width = 0;
  int height = 0;
  // 1 grey, 3 red, green and blue.
  int colors = 3;
  QByteArray zlib;
};
