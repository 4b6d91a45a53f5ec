#pragma once

#include <QImage>

// Pixels for large images that are made and dropped frame after frame (a
// page resampled to a placement, a page composed for a gesture, an ink
// backing): a buffer the system hands out anew costs a page fault for every
// 4 KiB the first time it is written, several times what filling it costs,
// so the buffers of dropped images are kept, up to keptBytes of what their
// images wrote, and handed to the next image they fit. Any thread.
class RecycledImageBuffers {
 public:
  // Smaller images take ordinary buffers, which the heap keeps by itself.
  static constexpr qsizetype minBytes = 1 << 20;
  static constexpr qsizetype keptBytes = 64 << 20;

  // An image of the size and format, its pixels left as the buffer holds
  // them; the buffer comes back once the last copy of the image goes.
  static QImage image(QSize size, QImage::Format format);
  // Bytes the images of the kept buffers wrote.
  static qsizetype debugKeptBytes();
};
