#pragma once

#include "folira/pdfium/pdf_native_object.h"
#include "folira/pdfium/pdf_native_save_update.h"

#include <QByteArray>
#include <QMultiHash>

#include <vector>

// The image objects of one save, by the pixels they were made of: a picture
// placed again (the same file, a tape of the same look) finds the objects of
// its first placement without its pixels being split and compared again.
// PNG samples are written as they are, under the predictors that undo
// their row filters.
class PdfNativePictureStreams {
 public:
  explicit PdfNativePictureStreams(PdfNativeSaveUpdate& update) : _update(update) {}

  // The number of the image object drawing `image`'s pixels.
  int numberOf(const PdfNativeImageObject& image);
  // What the picture is made of: its pixels or its PNG samples.
  static const QByteArray& samplesOf(const PdfNativeImageObject& image);

 private:
  struct Written {
    // Shares the placed picture's buffer (its pixels or its PNG samples):
    // nothing is copied.
    QByteArray samples;
    bool png = false;
    int width = 0;
    int height = 0;
    bool opaque = false;
    int number = 0;
  };

  static bool samePixels(const Written& written, const PdfNativeImageObject& image);
  int added(const PdfNativeImageObject& image);
  int addedPng(const PdfNativeImageObject& image);

  PdfNativeSaveUpdate& _update;
  std::vector<Written> _written;
  QMultiHash<size_t, std::size_t> _writtenByHash;
};
