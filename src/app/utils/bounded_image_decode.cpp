#include "utils/bounded_image_decode.h"

#include <QBuffer>
#include <QImageReader>

namespace bounded_image_decode {

namespace {

bool withinLimits(QSize size) {
  return size.width() > 0 && size.height() > 0 && size.width() <= maximumSide && size.height() <= maximumSide &&
         qint64(size.width()) * size.height() * 4 <= qint64(allocationLimitMegabytes) * 1024 * 1024;
}

}  // namespace

std::optional<QSize> probeSize(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (reader.format().isEmpty() || !withinLimits(size)) return std::nullopt;
  return size;
}

QImage decode(const QByteArray& bytes) {
  if (!probeSize(bytes)) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(allocationLimitMegabytes);
  return reader.read();
}

}  // namespace bounded_image_decode
