/*
 * Compares a JPEG that the writer encodes from bands of rows with one encoded from the whole
 * picture. pictureOf draws a repeatable picture, bandedJpeg gives the writer a callback that cuts
 * rows out of it, and hasRestartInterval tells from the bytes whether bands were joined. Further
 * tests cover a thread pool of one and the blocks in a band.
 */
#include "support/run_task.h"
#include "utils/banded_jpeg_writer.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QThreadPool>

namespace {

constexpr int quality = 90;

// Noise over a gradient, so that every block and every band differs.
QImage pictureOf(QSize size, QImage::Format format) {
  QImage image(size, format);
  QRandomGenerator random(size.width() * 7919 + size.height());
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      const int noise = int(random.bounded(64));
      image.setPixel(x, y, qRgba((x + noise) % 256, (y / 3 + noise) % 256, (x + y + 2 * noise) % 256, 255));
    }
  }
  return image;
}

std::optional<QByteArray> bandedJpeg(const QImage& image) {
  // The callback holds its own QImage, which shares the pixels and keeps them alive as long as the
  // callback.
  return tk::test::run(BandedJpegWriter::encodeAsync(
      image.size(), quality, [image](int top, int height) { return image.copy(0, top, image.width(), height); }));
}

// FF DD opens the JPEG segment that defines a restart interval, and 00 04 is its length.
bool hasRestartInterval(const QByteArray& jpeg) { return jpeg.contains(QByteArray::fromHex("ffdd0004")); }

TEST(BandedJpegWriterTest, DecodesToThePixelsOfThePictureEncodedWhole) {
  const int rows = BandedJpegWriter::bandRows(300);
  const struct {
    QSize size;
    QImage::Format format;
    bool banded;
  } cases[] = {
      {{300, rows / 2}, QImage::Format_RGB32, false},
      {{300, rows}, QImage::Format_RGB32, false},
      {{300, rows + 1}, QImage::Format_RGB32, true},
      {{300, 3 * rows}, QImage::Format_RGB32, true},
      {{301, 2 * rows + 13}, QImage::Format_RGB32, true},
      {{77, 2 * BandedJpegWriter::bandRows(77) + 5}, QImage::Format_ARGB32_Premultiplied, true},
      {{300, 2 * rows + 7}, QImage::Format_Grayscale8, true},
  };
  for (const auto& [size, format, banded] : cases) {
    const QImage picture = pictureOf(size, format);
    const auto jpeg = bandedJpeg(picture);
    ASSERT_TRUE(jpeg) << size.width() << "x" << size.height();
    EXPECT_EQ(hasRestartInterval(*jpeg), banded) << size.width() << "x" << size.height();
    const QImage decoded = QImage::fromData(*jpeg, "JPG");
    // JPEG loses detail, so the reference is the whole picture after the same encoding, not the
    // picture itself.
    const QImage expected = QImage::fromData(*BandedJpegWriter::encode(picture, quality), "JPG");
    ASSERT_EQ(decoded.size(), size);
    EXPECT_EQ(decoded, expected) << size.width() << "x" << size.height() << " format " << format;
  }
}

TEST(BandedJpegWriterTest, EncodesItsBandsOnAPoolOfOneThread) {
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  pool.setMaxThreadCount(1);
  const auto jpeg = bandedJpeg(pictureOf({64, 3 * BandedJpegWriter::bandRows(64)}, QImage::Format_RGB32));
  // Restored before the assertion, which would leave the test early and keep the global pool at
  // one thread.
  pool.setMaxThreadCount(threads);
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(hasRestartInterval(*jpeg));
}

// The interval is a 16-bit count. At width 65500 a row has 8188 blocks, so 8 block rows make 65504
// and a ninth would overflow.
TEST(BandedJpegWriterTest, ABandsBlocksFitOneRestartInterval) {
  for (const int width : {1, 8, 1190, 4000, 65500}) {
    const int rows = BandedJpegWriter::bandRows(width);
    EXPECT_EQ(rows % 32, 0) << width;
    // Blocks of 8 pixels, the smallest unit an interval counts.
    EXPECT_LE(qint64((width + 7) / 8) * (rows / 8), 65535) << width;
  }
}

}  // namespace
