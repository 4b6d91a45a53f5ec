/*
 * Picks the unit by 1024-based ranges and divides as double to keep one decimal: 1536 gives "1.5
 * KB", while 1048575 stays in the KB range and gives "1024.0 KB".
 */
#include "pages/home/cloud_space/cloud_space_bytes.h"

QString formatCloudSpaceBytes(qint64 bytes) {
  constexpr qint64 kilo = 1024;
  if (bytes < kilo) return QStringLiteral("%1 B").arg(bytes);
  // The range decides the unit, whatever the rounding shows.
  if (bytes < kilo * kilo) return QStringLiteral("%1 KB").arg(double(bytes) / kilo, 0, 'f', 1);
  if (bytes < kilo * kilo * kilo) return QStringLiteral("%1 MB").arg(double(bytes) / kilo / kilo, 0, 'f', 1);
  return QStringLiteral("%1 GB").arg(double(bytes) / kilo / kilo / kilo, 0, 'f', 1);
}
