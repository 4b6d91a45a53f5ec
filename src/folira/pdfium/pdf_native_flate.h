#pragma once

#include "folira/pdfium/pdf_native_save_value.h"

#include <QByteArray>
#include <QByteArrayView>

// Flate streams of the editable save. Content the save writes itself is
// compressed by libdeflate at its fastest level: most of such a file is
// generated numbers, which the fastest level shrinks nearly as well as the
// default one at a fraction of the time, and libdeflate's fastest level
// takes about half of zlib's.
class PdfNativeFlate {
 public:
  // `data` compressed. Raises PdfException when the compressor fails.
  static QByteArray compressed(QByteArrayView data);
  // `dictionary` with the filter and length of a stream holding
  // `compressedSize` bytes compressed as above.
  static PdfNativeSaveValue streamDictionary(PdfNativeSaveValue dictionary, qsizetype compressedSize);
  // The data of a /FlateDecode stream. Raises PdfException when it is not
  // a zlib stream.
  static QByteArray inflated(QByteArrayView compressed);
  // A CRC-32 of `data`, at a fraction of the cost of a general hash: what
  // tells large buffers apart before they are compared byte for byte.
  static quint32 checksum(QByteArrayView data);
};
