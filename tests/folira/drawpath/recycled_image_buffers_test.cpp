/*
 * Checks that a dropped image's buffer is lent to the next one it fits, that lent images behave
 * like ordinary ones, and that the bytes kept stay bounded. Reuse shows as an equal pixel address.
 * Kept buffers outlive a test, so results can depend on what ran before.
 */
#include "folira/drawpath/recycled_image_buffers.h"

#include <gtest/gtest.h>

namespace {

constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;

// Sizes of their own, so that buffers other tests gave back do not serve them.
QSize squareOf(int side) { return {side, side}; }

TEST(RecycledImageBuffers, ADroppedImageLendsItsBufferToTheNextImageItFits) {
  struct Case {
    const char* name;
    QSize first;
    QSize next;
    bool sameBuffer;
  };
  // At four bytes a pixel, 900 squared needs about 1.6 times the bytes of 703 squared and still
  // fits, while 1100 squared needs about 2.4 times those of 707 squared.
  const Case cases[] = {
      {"the same size", squareOf(701), squareOf(701), true},
      {"a larger image within the headroom", squareOf(703), squareOf(900), true},
      {"an image too large for it", squareOf(707), squareOf(1100), false},
      {"an image too small to hold it", squareOf(1400), squareOf(600), false},
  };
  for (const Case& c : cases) {
    // Serves only as an address to compare: the image is gone after the inner scope, so it must
    // not be read through.
    const uchar* lent = nullptr;
    {
      QImage first = RecycledImageBuffers::image(c.first, kFormat);
      first.fill(Qt::red);
      lent = first.constBits();
    }
    QImage next = RecycledImageBuffers::image(c.next, kFormat);
    EXPECT_EQ(next.constBits() == lent, c.sameBuffer) << c.name;
  }
}

TEST(RecycledImageBuffers, ImagesHaveTheLayoutOfOrdinaryImagesAndKeepWhatIsPaintedOnThem) {
  for (const QImage::Format format : {kFormat, QImage::Format_RGB32, QImage::Format_Grayscale8}) {
    const QSize size(1501, 1203);
    QImage image = RecycledImageBuffers::image(size, format);
    const QImage ordinary(size, format);
    EXPECT_EQ(image.size(), size);
    EXPECT_EQ(image.format(), format);
    // A Grayscale8 line of 1501 pixels is padded to 1504 bytes, so an unpadded stride would show
    // here.
    EXPECT_EQ(image.bytesPerLine(), ordinary.bytesPerLine()) << format;
    image.fill(Qt::white);
    image.setPixelColor(1500, 1202, Qt::black);
    const uchar* pixels = image.constBits();
    // A copy shares the buffer and keeps it from the next image.
    const QImage copy = image;
    image = QImage();
    const QImage other = RecycledImageBuffers::image(size, format);
    EXPECT_NE(other.constBits(), pixels);
    EXPECT_EQ(copy.pixelColor(1500, 1202), QColor(Qt::black));
    EXPECT_EQ(copy.pixelColor(0, 0), QColor(Qt::white));
  }
}

TEST(RecycledImageBuffers, SmallImagesTakeNoKeptBufferAndAtMostKeptBytesAreKept) {
  const qsizetype before = RecycledImageBuffers::debugKeptBytes();
  RecycledImageBuffers::image(QSize(100, 100), kFormat).fill(Qt::blue);
  EXPECT_EQ(RecycledImageBuffers::debugKeptBytes(), before);
  std::vector<QImage> images;
  // All twelve are alive together, so none can reuse another's buffer; each takes at least 16 MiB.
  for (int i = 0; i < 12; ++i) {
    images.push_back(RecycledImageBuffers::image(QSize(2048, 2048 + i), kFormat));
    images.back().fill(Qt::green);
  }
  images.clear();
  EXPECT_LE(RecycledImageBuffers::debugKeptBytes(), RecycledImageBuffers::keptBytes);
  // Without a lower bound, keeping nothing at all would pass.
  EXPECT_GT(RecycledImageBuffers::debugKeptBytes(), RecycledImageBuffers::keptBytes / 2);
}

}  // namespace
