#include "folira/pdfium/pdf_native_save_update.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_native_flate.h"

#include <QBuffer>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <vector>

namespace {

// Streams compressed at once, beyond which the save waits for the oldest:
// each holds its data uncompressed meanwhile, so there is one for each
// worker thread and one more to start when a worker is done.
std::size_t compressingLimit() { return std::size_t(std::max(QThread::idealThreadCount(), 1) + 1); }

std::optional<QByteArray> compressedOrNone(const QByteArray& data) {
  try {
    return PdfNativeFlate::compressed(data);
  } catch (const PdfException&) {
    return std::nullopt;
  }
}

// A cross-reference entry is exactly 20 bytes: offset, generation, type and
// a two-byte line end.
QByteArray crossReferenceEntry(qsizetype offset, int generation) {
  return QByteArray::number(offset).rightJustified(10, '0') + ' ' +
         QByteArray::number(generation).rightJustified(5, '0') + " n\r\n";
}

// Writes to a device and counts what it wrote: the cross-reference section
// gives every object's offset.
class CountingWriter {
 public:
  CountingWriter(QIODevice& device, qsizetype position) : _device(device), _position(position) {}

  void put(QByteArrayView bytes) {
    _written = _written && _device.write(bytes.data(), bytes.size()) == bytes.size();
    _position += bytes.size();
  }
  qsizetype position() const { return _position; }
  bool written() const { return _written; }

 private:
  QIODevice& _device;
  qsizetype _position;
  bool _written = true;
};

}  // namespace

PdfNativeSaveUpdate::PdfNativeSaveUpdate(const PdfNativeSaveFile& base)
    : _base(base), _nextNumber(base.objectCount()) {}

int PdfNativeSaveUpdate::add(QByteArray body) {
  if (const auto known = _numbersByBody.constFind(body); known != _numbersByBody.constEnd()) return *known;
  const int number = _nextNumber++;
  _numbersByBody.insert(body, number);
  _objects[number] = {.body = std::move(body)};
  return number;
}

int PdfNativeSaveUpdate::addCompressed(PdfNativeSaveValue dictionary, QByteArray data) {
  QByteArray dictionaryText = dictionary.written();
  const size_t hash = qHashMulti(0, dictionaryText, PdfNativeFlate::checksum(data));
  if (const std::optional<int> known = knownStream(dictionaryText, data, hash)) return *known;
  limitCompressing();
  QFuture<std::optional<QByteArray>> compressing = QtConcurrent::run(compressedOrNone, std::move(data));
  _inFlight.push_back(compressing);
  const int number = _nextNumber++;
  _streamsByHash.insert(hash, number);
  _objects[number] = {.stream = Compressing{std::move(dictionary), std::move(dictionaryText), std::move(compressing)}};
  return number;
}

int PdfNativeSaveUpdate::addFlateEncoded(PdfNativeSaveValue dictionary, QByteArray compressed) {
  QByteArray dictionaryText = dictionary.written();
  // The compressor gives equal data equal bytes.
  const size_t hash = qHashMulti(0, dictionaryText, PdfNativeFlate::checksum(compressed));
  for (auto candidate = _encodedByHash.constFind(hash); candidate != _encodedByHash.constEnd() && candidate.key() == hash;
       ++candidate) {
    const Compressing& stream = *_objects.at(*candidate).stream;
    if (stream.dictionaryText == dictionaryText && *stream.data.result() == compressed) return *candidate;
  }
  const int number = _nextNumber++;
  _encodedByHash.insert(hash, number);
  _objects[number] = {.stream = Compressing{std::move(dictionary), std::move(dictionaryText),
                                            QtFuture::makeReadyFuture(std::optional(std::move(compressed)))}};
  return number;
}

std::optional<int> PdfNativeSaveUpdate::knownStream(const QByteArray& dictionaryText, const QByteArray& data,
                                                    size_t hash) const {
  for (auto candidate = _streamsByHash.constFind(hash);
       candidate != _streamsByHash.constEnd() && candidate.key() == hash; ++candidate) {
    const Compressing& stream = *_objects.at(*candidate).stream;
    if (stream.dictionaryText != dictionaryText) continue;
    const std::optional<QByteArray> compressed = stream.data.result();
    if (compressed && PdfNativeFlate::inflated(*compressed) == data) return *candidate;
  }
  return std::nullopt;
}

void PdfNativeSaveUpdate::limitCompressing() {
  while (!_inFlight.empty() && (_inFlight.front().isFinished() || _inFlight.size() >= compressingLimit())) {
    _inFlight.front().waitForFinished();
    _inFlight.pop_front();
  }
}

void PdfNativeSaveUpdate::fill(int number, QByteArray body) { _objects[number] = {.body = std::move(body)}; }

void PdfNativeSaveUpdate::replace(int number, int generation, QByteArray body) {
  _objects[number] = {.generation = generation, .body = std::move(body)};
}

QByteArray PdfNativeSaveUpdate::streamBody(const PdfNativeSaveValue& dictionary, QByteArrayView data) {
  QByteArray body = dictionary.written() + "\r\n";
  body.reserve(body.size() + data.size() + 32);
  body += "stream\r\n";
  body += data;
  body += "\r\nendstream";
  return body;
}

bool PdfNativeSaveUpdate::writeTo(QIODevice& device) const {
  const QByteArray& base = _base.bytes();
  CountingWriter out(device, base.size());
  if (!base.endsWith('\n') && !base.endsWith('\r')) out.put("\r\n");
  std::vector<std::pair<int, qsizetype>> offsets;
  for (const auto& [number, entry] : _objects) {
    offsets.emplace_back(number, out.position());
    out.put(QByteArray::number(number) + ' ' + QByteArray::number(entry.generation) + " obj\r\n");
    if (entry.stream) {
      const std::optional<QByteArray> compressed = entry.stream->data.result();
      if (!compressed) throw PdfException(QStringLiteral("页面内容压缩失败"));
      out.put(PdfNativeFlate::streamDictionary(entry.stream->dictionary, compressed->size()).written());
      out.put("\r\nstream\r\n");
      out.put(*compressed);
      out.put("\r\nendstream");
    } else {
      out.put(entry.body);
    }
    out.put("\r\nendobj\r\n");
  }
  const qsizetype crossReference = out.position();
  QByteArray table = "xref\r\n";
  for (std::size_t first = 0; first < offsets.size();) {
    std::size_t last = first;
    while (last + 1 < offsets.size() && offsets[last + 1].first == offsets[last].first + 1) ++last;
    table += QByteArray::number(offsets[first].first) + ' ' + QByteArray::number(qsizetype(last - first + 1)) + "\r\n";
    for (std::size_t index = first; index <= last; ++index) {
      const int generation = _objects.at(offsets[index].first).generation;
      table += crossReferenceEntry(offsets[index].second, generation);
    }
    first = last + 1;
  }
  PdfNativeSaveValue trailer = _base.trailer();
  trailer.set("Size", PdfNativeSaveValue::atom(QByteArray::number(_nextNumber)));
  trailer.set("Prev", PdfNativeSaveValue::atom(QByteArray::number(_base.crossReferenceOffset())));
  table += "trailer\r\n" + trailer.written() + "\r\nstartxref\r\n" + QByteArray::number(crossReference) +
           "\r\n%%EOF\r\n";
  out.put(table);
  return out.written();
}

QByteArray PdfNativeSaveUpdate::written() const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  writeTo(buffer);
  return bytes;
}
