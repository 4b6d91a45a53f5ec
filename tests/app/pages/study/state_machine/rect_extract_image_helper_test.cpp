/*
 * Checks that a stack of images encoded to JPEG in bands decodes to the same pixels as the stack
 * combined first and encoded in one go. JPEG loses detail, so both sides are compared after
 * encoding and decoding, not with the source pieces.
 */
#include "pages/study/state_machine/rect_extract_image_helper.h"
#include "support/run_task.h"
#include "utils/banded_jpeg_writer.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// A piece with a pattern of its own, partly see-through when it has alpha.
QImage pieceOf(int width, int height, QImage::Format format, int seed) {
  QImage image(width, height, format);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  for (int i = 0; i < 40; ++i) {
    // Alpha runs from 90 to 255, so overlapping rectangles blend and an alpha piece stays partly
    // see-through.
    const QColor colour = QColor::fromHsv((seed * 53 + i * 29) % 360, 200, 220, 90 + (i * 37) % 166);
    painter.fillRect((i * 71 + seed) % width, (i * 131 + seed * 17) % height, 5 + i % 60, 9 + i * 7 % 90, colour);
  }
  return image;
}

QImage decodedWhole(const QImage& image) {
  return QImage::fromData(*RectExtractImageHelper::encodeJpeg(image), "JPG");
}

std::optional<QByteArray> stackJpeg(std::vector<QImage> pieces) {
  return tk::test::run(RectExtractImageHelper::encodeStackJpegAsync(std::move(pieces)));
}

TEST(RectExtractImageHelperTest, TheStacksJpegDecodesToItsCombinedImageEncodedWhole) {
  // Heights are built from the band height so that pieces end inside bands: 2 * rows + 9 fills two
  // bands and leaves nine rows for a third.
  const int rows = BandedJpegWriter::bandRows(240);
  const auto rgb = QImage::Format_RGB32;
  const auto argb = QImage::Format_ARGB32_Premultiplied;
  const struct {
    const char* name;
    std::vector<QImage> pieces;
  } cases[] = {
      {"one piece", {pieceOf(240, 2 * rows + 9, argb, 1)}},
      {"opaque pieces across bands", {pieceOf(240, rows + 40, rgb, 2), pieceOf(240, 3 * rows, rgb, 3), pieceOf(240, 33, rgb, 4)}},
      {"see-through pieces", {pieceOf(240, rows - 7, argb, 5), pieceOf(240, rows + 90, argb, 6)}},
      {"mixed pieces", {pieceOf(240, 2 * rows, rgb, 7), pieceOf(240, rows / 2, argb, 8), pieceOf(240, rows, rgb, 9)}},
      {"pieces scaled to the first", {pieceOf(240, rows, rgb, 10), pieceOf(120, rows, argb, 11)}},
  };
  for (const auto& [name, pieces] : cases) {
    const auto jpeg = stackJpeg(pieces);
    ASSERT_TRUE(jpeg) << name;
    // A single piece is the expected image as it stands; more are joined at the first piece's
    // width of 240.
    const QImage combined = pieces.size() == 1 ? pieces.front() : RectExtractImageHelper::combineImages(pieces, 240);
    const QImage expected = decodedWhole(combined);
    const QImage decoded = QImage::fromData(*jpeg, "JPG");
    ASSERT_EQ(decoded.size(), expected.size()) << name;
    EXPECT_EQ(decoded, expected) << name;
  }
  // An empty stack gives no JPEG at all.
  EXPECT_FALSE(stackJpeg({}));
}

}  // namespace
