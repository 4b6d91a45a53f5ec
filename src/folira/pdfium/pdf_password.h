#pragma once

#include <QString>

#include <vector>

// A copy of a password as NUL-terminated UTF-8 for PDFium. Every copy is
// wiped before its memory is released; passwords are never logged.
class PdfPassword {
 public:
  // Takes the text and wipes it (the caller's string is left empty).
  static PdfPassword take(QString& text);

  PdfPassword(const PdfPassword& other) = default;
  PdfPassword& operator=(const PdfPassword& other);
  ~PdfPassword();

  const char* data() const { return _bytes.data(); }

 private:
  PdfPassword() = default;
  void wipe();

  std::vector<char> _bytes;
};
