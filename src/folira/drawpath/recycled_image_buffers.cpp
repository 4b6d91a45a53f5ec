#include "folira/drawpath/recycled_image_buffers.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

namespace {

struct Buffer {
  std::unique_ptr<uchar[]> data;
  qsizetype capacity = 0;
  // The most any image wrote of it: what of it the system backs.
  qsizetype used = 0;
};

// A new buffer is this many times larger than its first image, so that the
// larger image of the next zoom fits it too; the system backs only what an
// image writes. A kept buffer serves images down to its capacity over
// wasteFactor.
constexpr qsizetype headroom = 2;
constexpr qsizetype wasteFactor = 2 * headroom;

class KeptBuffers {
 public:
  Buffer take(qsizetype bytes) {
    const std::lock_guard lock(_mutex);
    auto best = _kept.end();
    for (auto it = _kept.begin(); it != _kept.end(); ++it) {
      if (it->capacity >= bytes && it->capacity <= bytes * wasteFactor &&
          (best == _kept.end() || it->capacity < best->capacity))
        best = it;
    }
    if (best == _kept.end())
      return {std::make_unique_for_overwrite<uchar[]>(std::size_t(bytes * headroom)), bytes * headroom, bytes};
    Buffer buffer = std::move(*best);
    _kept.erase(best);
    _keptBytes -= buffer.used;
    buffer.used = std::max(buffer.used, bytes);
    return buffer;
  }

  // The oldest buffers go first when more would be kept than allowed.
  void giveBack(Buffer buffer) {
    const std::lock_guard lock(_mutex);
    _keptBytes += buffer.used;
    _kept.push_back(std::move(buffer));
    while (_keptBytes > RecycledImageBuffers::keptBytes) {
      _keptBytes -= _kept.front().used;
      _kept.pop_front();
    }
  }

  qsizetype keptBytes() {
    const std::lock_guard lock(_mutex);
    return _keptBytes;
  }

 private:
  std::mutex _mutex;
  std::deque<Buffer> _kept;
  qsizetype _keptBytes = 0;
};

// Never destroyed: images held by other statics give their buffers back
// while the program ends.
KeptBuffers& keptBuffers() {
  static auto* buffers = new KeptBuffers;
  return *buffers;
}

void giveBack(void* info) {
  std::unique_ptr<Buffer> buffer(static_cast<Buffer*>(info));
  keptBuffers().giveBack(std::move(*buffer));
}

}  // namespace

QImage RecycledImageBuffers::image(QSize size, QImage::Format format) {
  // Rows padded to 32 bits, as QImage pads its own.
  const qsizetype bytesPerLine = (qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
  const qsizetype bytes = bytesPerLine * size.height();
  if (size.isEmpty() || bytes < minBytes) return QImage(size, format);
  auto buffer = std::make_unique<Buffer>(keptBuffers().take(bytes));
  uchar* pixels = buffer->data.get();
  return QImage(pixels, size.width(), size.height(), bytesPerLine, format, giveBack, buffer.release());
}

qsizetype RecycledImageBuffers::debugKeptBytes() { return keptBuffers().keptBytes(); }
