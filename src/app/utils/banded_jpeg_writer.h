#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

// A JPEG of a tall picture whose horizontal bands are encoded side by side
// on the worker pool and joined by restart markers. Every band but the last
// spans whole rows of blocks and starts where the whole picture's encoding
// would reset, so the file decodes to exactly the pixels of the picture
// encoded in one piece. The rows of a band are asked for when it is encoded,
// so that the picture never has to exist in one image.
class BandedJpegWriter {
 public:
  // The rows [top, top + height) of the picture, height rows tall.
  using Band = std::function<QImage(int top, int height)>;

  // The bands are encoded on the worker pool, band is called there from
  // several threads at once; awaited on the UI loop. None when the encoder
  // fails.
  static QCoro::Task<std::optional<QByteArray>> encodeAsync(QSize size, int quality, Band band);
  // The picture in one piece, where it is called.
  static std::optional<QByteArray> encode(const QImage& image, int quality);

  // Rows of a band: a multiple of every block height, and few enough that
  // the blocks of one band can be counted by a restart interval.
  static int bandRows(int width);
};
