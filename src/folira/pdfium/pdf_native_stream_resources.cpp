#include "folira/pdfium/pdf_native_stream_resources.h"

void PdfNativeStreamResources::take(const QByteArray& category, const QByteArray& name) {
  _names[category].taken.insert(name);
}

QByteArray PdfNativeStreamResources::graphicsState(const PdfNativeSaveValue& dictionary) {
  return nameOf("ExtGState", _update.add(dictionary.written()));
}

QByteArray PdfNativeStreamResources::nameOf(const QByteArray& category, int number) {
  Names& names = _names[category];
  if (const auto known = names.byNumber.constFind(number); known != names.byNumber.constEnd()) return *known;
  QByteArray name;
  do {
    name = "FX" + category.first(1) + QByteArray::number(names.next++);
  } while (names.taken.contains(name));
  names.taken.insert(name);
  names.byNumber.insert(number, name);
  _added[category].emplace_back(name, PdfNativeSaveValue::reference(number));
  return name;
}
