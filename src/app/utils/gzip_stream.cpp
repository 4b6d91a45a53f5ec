/*
 * Packs and unpacks gzip data with zlib. Compression runs in a single call into a buffer sized
 * beforehand, while decompression goes slice by slice and hands each piece of output to a sink
 * that enforces the limit. Failures are raised as FormatError.
 */
#include "utils/gzip_stream.h"

#include "utils/format_error.h"

#include <zlib.h>

#include <array>
#include <memory>

namespace gzip_stream {

namespace {

// Adding 16 to the window bits makes zlib write and expect a gzip header and trailer instead of
// its own.
constexpr int gzipWindowBits = 15 + 16;
constexpr qsizetype inputSlice = 4096;

// The output sink of bounded decompression.
class _BoundedBytes {
 public:
  explicit _BoundedBytes(qint64 limit) : _limit(limit) {}
  void append(const char* data, qsizetype size) {
    // Checked before appending, so the sink never holds more than the limit; output of exactly the
    // limit still passes.
    if (_bytes.size() + size > _limit) throw FormatError(QStringLiteral("缓存解压超过预算"));
    _bytes.append(data, size);
  }
  QByteArray take() { return std::move(_bytes); }

 private:
  qint64 _limit;
  QByteArray _bytes;
};

}  // namespace

QByteArray compress(const QByteArray& bytes, int level) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, gzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw FormatError(QStringLiteral("压缩器无法启动"));
  }
  // Created only after a successful init; it frees zlib's state on every way out, exceptions
  // included.
  const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, deflateEnd);
  // deflateBound gives the worst-case size for this stream's settings, which lets one Z_FINISH
  // call below complete the stream.
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw FormatError(QStringLiteral("压缩失败"));
  out.resize(static_cast<qsizetype>(stream.total_out));
  return out;
}

QByteArray decompressBounded(const QByteArray& gzip, qint64 limit) {
  z_stream stream{};
  if (inflateInit2(&stream, gzipWindowBits) != Z_OK) throw FormatError(QStringLiteral("解压器无法启动"));
  const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
  _BoundedBytes sink(limit);
  std::array<char, 16384> chunk;
  int status = Z_OK;
  for (qsizetype offset = 0; offset < gzip.size() && status != Z_STREAM_END; offset += inputSlice) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData() + offset));
    stream.avail_in = static_cast<uInt>(std::min(inputSlice, gzip.size() - offset));
    // A completely filled chunk may mean that more output is waiting, so inflate runs again before
    // the next slice replaces the input.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
      stream.avail_out = static_cast<uInt>(chunk.size());
      status = inflate(&stream, Z_NO_FLUSH);
      // Z_BUF_ERROR only says that no progress was possible, as when the previous call had filled
      // the chunk exactly and nothing was left.
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        throw FormatError(QStringLiteral("缓存压缩数据损坏"));
      }
      // With 384 bytes of the chunk still free, 16,000 were written.
      sink.append(chunk.data(), static_cast<qsizetype>(chunk.size() - stream.avail_out));
    } while (stream.avail_out == 0 && status != Z_STREAM_END);
  }
  // The input ran out before the end of the stream; empty input ends up here too.
  if (status != Z_STREAM_END) throw FormatError(QStringLiteral("缓存压缩数据不完整"));
  return sink.take();
}

}  // namespace gzip_stream
