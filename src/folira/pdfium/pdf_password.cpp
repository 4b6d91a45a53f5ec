#include "folira/pdfium/pdf_password.h"

#include <cstring>

namespace {

// Wipes a string the caller holds alone; a shared string is only detached
// from, which is all that can be done for copies held elsewhere.
void wipeText(QString& text) {
  std::fill_n(text.data(), text.size(), QChar(u'\0'));
  text.clear();
}

}  // namespace

PdfPassword PdfPassword::take(QString& text) {
  PdfPassword password;
  QByteArray utf8 = text.toUtf8();
  password._bytes.assign(utf8.constData(), utf8.constData() + utf8.size() + 1);
  explicit_bzero(utf8.data(), size_t(utf8.size()));
  wipeText(text);
  return password;
}

PdfPassword& PdfPassword::operator=(const PdfPassword& other) {
  if (this != &other) {
    wipe();
    _bytes = other._bytes;
  }
  return *this;
}

PdfPassword::~PdfPassword() { wipe(); }

void PdfPassword::wipe() {
  if (!_bytes.empty()) explicit_bzero(_bytes.data(), _bytes.size());
}
