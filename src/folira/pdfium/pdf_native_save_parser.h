#pragma once

#include "folira/pdfium/pdf_native_save_value.h"

#include <QByteArrayView>

// Reads PDF object syntax from a position in a file's bytes. Raises
// PdfException where the bytes are not what the syntax allows.
class PdfNativeSaveParser {
 public:
  PdfNativeSaveParser(QByteArrayView bytes, qsizetype position) : _bytes(bytes), _position(position) {}

  PdfNativeSaveValue value();
  // Reads `keyword` after any white space, or raises.
  void expect(QByteArrayView keyword);
  // Reads `keyword` after any white space if it follows, and tells whether it did.
  bool accept(QByteArrayView keyword);
  // An integer; raises where none follows.
  qint64 integer();
  // Where the data of a stream begins once "stream" has been read: after its
  // line end.
  qsizetype streamDataStart();

 private:
  void skipSpace();
  QByteArray word();
  PdfNativeSaveValue numberOrReference();
  PdfNativeSaveValue literalString();
  PdfNativeSaveValue hexString();
  PdfNativeSaveValue arrayValue();
  PdfNativeSaveValue dictionaryValue();
  QByteArray nameText();
  [[noreturn]] void fail(const char* what) const;

  QByteArrayView _bytes;
  qsizetype _position;
};
