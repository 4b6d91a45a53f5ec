#pragma once

#include <QByteArray>

// Gzip streams for the stroke caches.
namespace gzip_stream {

// Deflate at the given level, window 15, memory level 8, default strategy.
QByteArray compress(const QByteArray& bytes, int level);
// Feeds the input in 4,096-byte slices; fails with FormatError "缓存解压超过预算"
// as soon as the output would pass the limit, and with FormatError for
// corrupt or truncated streams.
QByteArray decompressBounded(const QByteArray& gzip, qint64 limit);

}  // namespace gzip_stream
