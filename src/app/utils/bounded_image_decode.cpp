/*
 * Checks the size an image header claims before any pixels are decoded, then decodes under an
 * allocation limit as a second guard. Bytes without a readable size are refused, while a file
 * without one is still handed to the reader, held by that limit.
 */
#include "utils/bounded_image_decode.h"

#include <QBuffer>
#include <QImageReader>

namespace bounded_image_decode {

namespace {

bool withinLimits(QSize size) {
  // Four bytes per pixel, in 64 bits since large sides would overflow an int: 8000 × 6000 needs
  // 192,000,000 of the 268,435,456 allowed.
  return size.width() > 0 && size.height() > 0 && size.width() <= maximumSide && size.height() <= maximumSide &&
         qint64(size.width()) * size.height() * 4 <= qint64(allocationLimitMegabytes) * 1024 * 1024;
}

// The size the reader's header claims, when it holds a picture at all.
std::optional<QSize> headerSize(QImageReader& reader) {
  const QSize size = reader.size();
  if (reader.format().isEmpty() || !size.isValid()) return std::nullopt;
  return size;
}

QImage readWithinLimits(QImageReader& reader, bool upright) {
  // Static in Qt, so this sets the limit for every reader in the process.
  reader.setAllocationLimit(allocationLimitMegabytes);
  reader.setAutoTransform(upright);
  return reader.read();
}

}  // namespace

std::optional<QSize> probeSize(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const auto size = headerSize(reader);
  if (!size || !withinLimits(*size)) return std::nullopt;
  return size;
}

QImage decode(const QByteArray& bytes) {
  if (!probeSize(bytes)) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return readWithinLimits(reader, false);
}

QImage decodeFile(const QString& path, bool upright) {
  if (exceedsLimits(path)) return {};
  QImageReader reader(path);
  return readWithinLimits(reader, upright);
}

bool exceedsLimits(const QString& path) {
  QImageReader reader(path);
  const auto size = headerSize(reader);
  return size && !withinLimits(*size);
}

}  // namespace bounded_image_decode
