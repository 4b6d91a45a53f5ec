#include "folira/pdfium/pdf_native_stream_resources.h"

void PdfNativeStreamResources::take(const QByteArray& category, const QByteArray& name) {
  _names[category].taken.insert(name);
}

QByteArray PdfNativeStreamResources::graphicsState(const PdfNativeSaveValue& dictionary) {
  QByteArray body = dictionary.written();
  return nameOf("ExtGState", body, [this, body] { return _update.add(body); });
}

QByteArray PdfNativeStreamResources::nameOf(const QByteArray& category, const QByteArray& key, Number number) {
  Names& names = _names[category];
  if (const auto known = names.byKey.constFind(key); known != names.byKey.constEnd()) return *known;
  QByteArray name;
  do {
    name = "FX" + category.first(1) + QByteArray::number(names.next++);
  } while (names.taken.contains(name));
  names.taken.insert(name);
  names.byKey.insert(key, name);
  _named.push_back({category, name, std::move(number)});
  return name;
}

void PdfNativeStreamResources::resolve() {
  for (Named& named : _named) _added[named.category].emplace_back(named.name, PdfNativeSaveValue::reference(named.number()));
  _named.clear();
}
