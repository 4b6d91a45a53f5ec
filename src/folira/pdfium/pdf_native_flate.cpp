/*
 * Compresses and expands zlib streams, and computes checksums. Compression goes through
 * libdeflate, which needs the whole input and an output buffer up front, while expansion uses
 * zlib's streaming interface because the expanded size is not known beforehand. A stream's
 * dictionary has to be given the size of the compressed bytes, not of the original data.
 */
#include "folira/pdfium/pdf_native_flate.h"

#include "folira/pdfium/pdf_exception.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>

namespace {

// Lets the unique_ptr free the compressor through libdeflate when its thread ends.
struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// A compressor holds its tables and may serve one stream at a time: each
// thread that compresses keeps one of its own.
libdeflate_compressor& fastestCompressor() {
  // Allocated on a thread's first call and reused after that. If the allocation gave null, later
  // calls on the same thread throw too.
  thread_local const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(1));
  if (!compressor) throw PdfException(QStringLiteral("页面内容压缩失败"));
  return *compressor;
}

}  // namespace

QByteArray PdfNativeFlate::compressed(QByteArrayView data) {
  libdeflate_compressor& compressor = fastestCompressor();
  // Sized for the worst case, so the output always has room; the unused tail is cut off below.
  QByteArray out(qsizetype(libdeflate_zlib_compress_bound(&compressor, size_t(data.size()))), Qt::Uninitialized);
  const size_t size = libdeflate_zlib_compress(&compressor, data.data(), size_t(data.size()), out.data(), size_t(out.size()));
  if (size == 0) throw PdfException(QStringLiteral("页面内容压缩失败"));
  out.truncate(qsizetype(size));
  // Held until the file is written: without the room the compressor might
  // have needed.
  out.squeeze();
  return out;
}

PdfNativeSaveValue PdfNativeFlate::streamDictionary(PdfNativeSaveValue dictionary, qsizetype compressedSize) {
  dictionary.set("Filter", PdfNativeSaveValue::name("FlateDecode"));
  dictionary.set("Length", PdfNativeSaveValue::atom(QByteArray::number(compressedSize)));
  return dictionary;
}

QByteArray PdfNativeFlate::inflated(QByteArrayView data) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw PdfException(QStringLiteral("页面内容解压失败"));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = uInt(data.size());
  QByteArray out;
  char chunk[16384];
  int status = Z_OK;
  // Collects output a chunk at a time: 40000 bytes arrive as 16384, 16384 and 7232. Input that
  // stops early makes inflate report Z_BUF_ERROR once it can make no progress, which ends the loop
  // and leads to the exception below.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
  }
  // Runs before the status check so that zlib's state is freed on failure too.
  inflateEnd(&stream);
  if (status != Z_STREAM_END) throw PdfException(QStringLiteral("页面内容解压失败"));
  return out;
}

quint32 PdfNativeFlate::checksum(QByteArrayView data) {
  return libdeflate_crc32(0, data.data(), size_t(data.size()));
}
