#include "folira/pdfium/pdf_native_save_update.h"

#include <vector>

namespace {

// A cross-reference entry is exactly 20 bytes: offset, generation, type and
// a two-byte line end.
QByteArray crossReferenceEntry(qsizetype offset, int generation) {
  return QByteArray::number(offset).rightJustified(10, '0') + ' ' +
         QByteArray::number(generation).rightJustified(5, '0') + " n\r\n";
}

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

QByteArray PdfNativeSaveUpdate::written() const {
  const QByteArray& base = _base.bytes();
  QByteArray out;
  if (!base.endsWith('\n') && !base.endsWith('\r')) out += "\r\n";
  std::vector<std::pair<int, qsizetype>> offsets;
  for (const auto& [number, entry] : _objects) {
    offsets.emplace_back(number, base.size() + out.size());
    out += QByteArray::number(number) + ' ' + QByteArray::number(entry.generation) + " obj\r\n";
    out += entry.body;
    out += "\r\nendobj\r\n";
  }
  const qsizetype crossReference = base.size() + out.size();
  out += "xref\r\n";
  for (std::size_t first = 0; first < offsets.size();) {
    std::size_t last = first;
    while (last + 1 < offsets.size() && offsets[last + 1].first == offsets[last].first + 1) ++last;
    out += QByteArray::number(offsets[first].first) + ' ' + QByteArray::number(qsizetype(last - first + 1)) + "\r\n";
    for (std::size_t index = first; index <= last; ++index) {
      const int generation = _objects.at(offsets[index].first).generation;
      out += crossReferenceEntry(offsets[index].second, generation);
    }
    first = last + 1;
  }
  PdfNativeSaveValue trailer = _base.trailer();
  trailer.set("Size", PdfNativeSaveValue::atom(QByteArray::number(_nextNumber)));
  trailer.set("Prev", PdfNativeSaveValue::atom(QByteArray::number(_base.crossReferenceOffset())));
  out += "trailer\r\n" + trailer.written() + "\r\nstartxref\r\n" + QByteArray::number(crossReference) +
         "\r\n%%EOF\r\n";
  return out;
}
