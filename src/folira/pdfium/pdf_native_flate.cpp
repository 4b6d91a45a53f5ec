#include "folira/pdfium/pdf_native_flate.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_native_save_update.h"

#include <zlib.h>

QByteArray PdfNativeFlate::compressed(QByteArrayView data) {
  uLongf size = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                uLong(data.size()), Z_BEST_SPEED) != Z_OK)
    throw PdfException(QStringLiteral("页面内容压缩失败"));
  out.truncate(qsizetype(size));
  // Held until the file is written: without the room zlib might have needed.
  out.squeeze();
  return out;
}

QByteArray PdfNativeFlate::streamBody(PdfNativeSaveValue dictionary, const QByteArray& compressed) {
  dictionary.set("Filter", PdfNativeSaveValue::name("FlateDecode"));
  dictionary.set("Length", PdfNativeSaveValue::atom(QByteArray::number(compressed.size())));
  return PdfNativeSaveUpdate::streamBody(dictionary, compressed);
}

QByteArray PdfNativeFlate::inflated(QByteArrayView data) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw PdfException(QStringLiteral("页面内容解压失败"));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = uInt(data.size());
  QByteArray out;
  char chunk[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) throw PdfException(QStringLiteral("页面内容解压失败"));
  return out;
}
