/*
 * Checks which PNG files can lend their compressed samples to a PDF as they are, and that those
 * samples unfilter to the pixels a decoder shows. chunk(), HandMadePng and filtered() build PNG
 * files byte by byte, so that a test controls the header, the filters and the checksums, while
 * savedPng() gives files written by Qt. PdfNativePngSamples::of() either refuses such a file or
 * returns its size, colours and zlib stream. The rows are unfiltered only later, in bgrx(), so
 * errors in the image data surface there and not in of().
 */
#include "folira/pdfium/pdf_native_png_samples.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_native_flate.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The length counts the data alone, while the checksum covers type and data. A chunk is therefore
// 12 bytes longer than its data: 25 bytes for the 13 of IHDR.
QByteArray chunk(const QByteArray& type, const QByteArray& data) {
  QByteArray out(4, Qt::Uninitialized);
  qToBigEndian<quint32>(quint32(data.size()), out.data());
  const QByteArray typed = type + data;
  QByteArray crc(4, Qt::Uninitialized);
  qToBigEndian<quint32>(PdfNativeFlate::checksum(typed), crc.data());
  return out + typed + crc;
}

// A PNG file written by hand: rows given with their filter bytes already
// in front, chunks given between the header and the image data.
struct HandMadePng {
  // The defaults describe a 4 × 3 picture of 8-bit RGB, whose filtered rows take 3 × (1 + 4 × 3) =
  // 39 bytes. A test overrides just the field it is about.
  int width = 4;
  int height = 3;
  int depth = 8;
  int colorType = 2;
  int interlace = 0;
  QByteArray chunksBefore;
  QByteArray filteredRows;
  bool withEnd = true;

  QByteArray bytes() const {
    // Bytes 10 and 11, the compression and filter methods, stay zero, the one value PNG defines
    // for them.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = char(depth);
    header[9] = char(colorType);
    header[12] = char(interlace);
    QByteArray file = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunksBefore;
    // Two IDAT chunks: a reader joins them.
    const QByteArray zlib = PdfNativeFlate::compressed(filteredRows);
    // The cut falls in the middle of the zlib stream, so neither half can be inflated alone.
    file += chunk("IDAT", zlib.first(zlib.size() / 2)) + chunk("IDAT", zlib.sliced(zlib.size() / 2));
    return withEnd ? file + chunk("IEND", {}) : file;
  }
};

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
QByteArray randomBytes(qsizetype count, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray bytes(count, Qt::Uninitialized);
  for (char& byte : bytes) byte = char(random.bounded(256));
  return bytes;
}

// `samples` rows filtered with the row's number modulo 5: every filter
// type, each after every other.
QByteArray filtered(const QByteArray& samples, int stride, int bytesPerPixel) {
  QByteArray rows;
  // Neighbours above the first row or left of the first pixel count as 0, as the PNG filters
  // require.
  const auto at = [&](int row, int i) { return row < 0 || i < 0 ? 0 : int(uchar(samples[row * stride + i])); };
  for (int row = 0; row * stride < samples.size(); ++row) {
    const int filter = row % 5;
    rows += char(filter);
    for (int i = 0; i < stride; ++i) {
      // The left neighbour is the same channel of the pixel before, hence bytesPerPixel back and
      // not 1. All three neighbours are taken from the unfiltered samples.
      const int left = at(row, i - bytesPerPixel), up = at(row - 1, i), upLeft = at(row - 1, i - bytesPerPixel);
      const int estimate = left + up - upLeft;
      // Ties go to left, then up, then upLeft, and a decoder relies on that order. With left 10,
      // up 20 and upLeft 15 the estimate is 15, so upLeft wins with distance 0.
      const int paeth = std::abs(estimate - left) <= std::abs(estimate - up) &&
                                std::abs(estimate - left) <= std::abs(estimate - upLeft)
                            ? left
                            : (std::abs(estimate - up) <= std::abs(estimate - upLeft) ? up : upLeft);
      const int predicted[] = {0, left, up, (left + up) / 2, paeth};
      // The difference wraps modulo 256: sample 10 predicted as 250 is stored as 16, and 250 + 16
      // gives 10 again.
      rows += char(at(row, i) - predicted[filter]);
    }
  }
  return rows;
}

QByteArray bgrxOf(const QImage& image) {
  // A row of Format_RGB32 has no padding, so width × 4 bytes are the whole scan line.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  QByteArray pixels;
  for (int row = 0; row < rgb.height(); ++row)
    pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(row)), qsizetype(rgb.width()) * 4);
  return pixels;
}

QByteArray savedPng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

struct StoredCase {
  const char* what;
  int width;
  int height;
  int colors;
};

// Hand-made files using every row filter, one pixel wide too: the samples
// unfiltered are the pixels a PNG decoder shows.
TEST(PdfNativePngSamples, UnfilteredSamplesAreThePixelsADecoderShows) {
  // The first three pictures have more than five rows and so meet all five filters. In the picture
  // one pixel wide the left and upper left neighbours always fall outside.
  const StoredCase cases[] = {{"rgb", 7, 11, 3}, {"grey", 9, 6, 1}, {"one column", 1, 8, 3}, {"one row", 5, 1, 1}};
  for (const StoredCase& stored : cases) {
    SCOPED_TRACE(stored.what);
    const int stride = stored.width * stored.colors;
    const QByteArray samples = randomBytes(qsizetype(stride) * stored.height, quint32(stride));
    const QByteArray file = HandMadePng{.width = stored.width,
                                        .height = stored.height,
                                        .colorType = stored.colors == 3 ? 2 : 0,
                                        .filteredRows = filtered(samples, stride, stored.colors)}
                                .bytes();
    const std::optional<PdfNativePngSamples> png = PdfNativePngSamples::of(file);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, stored.width);
    EXPECT_EQ(png->height, stored.height);
    EXPECT_EQ(png->colors, stored.colors);
    // The stream still holds the filter bytes, and inflates to the full rows only if both IDAT
    // halves were joined.
    EXPECT_EQ(PdfNativeFlate::inflated(png->zlib), filtered(samples, stride, stored.colors));
    const QImage decoded = QImage::fromData(file, "PNG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(png->bgrx(), bgrxOf(decoded));
  }
}

TEST(PdfNativePngSamples, TakesTheFilesQtWritesOfOpaqueRgbAndGreyPictures) {
  QImage rgb(40, 30, QImage::Format_RGB32);
  QImage grey(40, 30, QImage::Format_Grayscale8);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // The picture needs some coloured pixels: isGrayscale() below looks at the pixels and would
      // otherwise expect one channel for it.
      rgb.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
      grey.setPixel(x, y, qRgb(x * y % 256, x * y % 256, x * y % 256));
    }
  for (const QImage& image : {rgb, grey}) {
    const std::optional<PdfNativePngSamples> png = PdfNativePngSamples::of(savedPng(image));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->colors, image.isGrayscale() ? 1 : 3);
    EXPECT_EQ(png->bgrx(), bgrxOf(image));
  }
}

struct RefusedCase {
  const char* what;
  QByteArray file;
};

// Files whose pixels a reader shows otherwise than stored, or which a
// decoder refuses: their pictures are decoded instead.
TEST(PdfNativePngSamples, RefusesFilesWhosePixelsAreNotTheirStoredSamples) {
  const QByteArray rows = filtered(randomBytes(4 * 3 * 3, 1), 4 * 3, 3);
  QImage translucent(8, 8, QImage::Format_ARGB32);
  translucent.fill(QColor(10, 20, 30, 40));
  QImage indexed(8, 8, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 0)});
  indexed.fill(1);
  QByteArray badCrc = HandMadePng{.filteredRows = rows}.bytes();
  // The signature takes 8 bytes and IHDR 25, and the length and type of the first IDAT end at
  // offset 41. Offset 42 is thus compressed data, and one flipped bit no longer fits the stored
  // checksum.
  badCrc[42] = char(badCrc[42] ^ 1);
  const RefusedCase cases[] = {
      {"alpha", savedPng(translucent)},
      {"palette", savedPng(indexed)},
      {"16 bits", HandMadePng{.depth = 16, .filteredRows = rows}.bytes()},
      {"interlaced", HandMadePng{.interlace = 1, .filteredRows = rows}.bytes()},
      {"transparent colour", HandMadePng{.chunksBefore = chunk("tRNS", QByteArray(6, '\0')), .filteredRows = rows}.bytes()},
      {"turned", HandMadePng{.chunksBefore = chunk("eXIf", "MM"), .filteredRows = rows}.bytes()},
      {"a wrong checksum", badCrc},
      {"no end", HandMadePng{.filteredRows = rows, .withEnd = false}.bytes()},
      {"not a PNG", QByteArray("\xff\xd8\xff\xe0 JFIF")},
  };
  for (const RefusedCase& refused : cases) EXPECT_FALSE(PdfNativePngSamples::of(refused.file)) << refused.what;
  // An additional chunk alone is no reason to refuse a file.
  EXPECT_TRUE(PdfNativePngSamples::of(HandMadePng{.chunksBefore = chunk("gAMA", QByteArray(4, '\1')),
                                                  .filteredRows = rows}
                                          .bytes()))
      << "only a reader asked to correct gamma changes the pixels";
}

TEST(PdfNativePngSamples, PixelsOfDataShorterThanItsHeaderSaysAreAnError) {
  const QByteArray rows = filtered(randomBytes(4 * 3 * 3, 2), 4 * 3, 3);
  // The header promises 4 rows of 13 bytes, 52 in all, but the stream holds 39. of() accepts that,
  // and bgrx() raises.
  const std::optional<PdfNativePngSamples> shortened =
      PdfNativePngSamples::of(HandMadePng{.height = 4, .filteredRows = rows}.bytes());
  ASSERT_TRUE(shortened);
  EXPECT_THROW(shortened->bgrx(), PdfException);
  QByteArray unknownFilter = rows;
  // PNG knows the row filters 0 to 4.
  unknownFilter[0] = char(5);
  const std::optional<PdfNativePngSamples> unknown =
      PdfNativePngSamples::of(HandMadePng{.filteredRows = unknownFilter}.bytes());
  ASSERT_TRUE(unknown);
  EXPECT_THROW(unknown->bgrx(), PdfException);
}

}  // namespace
