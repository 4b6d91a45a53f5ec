#include "folira/pdfium/pdf_native_save_copier.h"

PdfNativeSaveValue PdfNativeSaveCopier::copied(const PdfNativeSaveValue& value) {
  return value.withReferences([this](const PdfNativeSaveValue& reference) {
    return PdfNativeSaveValue::reference(copiedObject(reference.number));
  });
}

int PdfNativeSaveCopier::copiedObject(int number) {
  if (const auto known = _numbers.constFind(number); known != _numbers.constEnd()) return *known;
  // An object met again while it is being copied leads back to itself: it
  // takes its number now and its bytes once they are known.
  if (_copying.contains(number)) return _numbers[number] = _update.reserve();
  _copying.insert(number);
  const PdfNativeSaveFile::Object object = _source.object(number);
  const PdfNativeSaveValue value = copied(object.value);
  QByteArray body = object.isStream ? PdfNativeSaveUpdate::streamBody(value, object.streamData) : value.written();
  _copying.remove(number);
  if (const auto reserved = _numbers.constFind(number); reserved != _numbers.constEnd()) {
    _update.fill(*reserved, std::move(body));
    return *reserved;
  }
  return _numbers[number] = _update.add(std::move(body));
}
