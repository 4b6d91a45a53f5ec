#pragma once

#include "folira/pdfium/pdf_native_save_file.h"

#include <QByteArray>
#include <QHash>

#include <map>

// What a save appends to a file PDFium wrote: new objects, numbered after the
// file's own, new versions of some of its objects, and a cross-reference
// section that leads to them and on to the file's own. Objects added with the
// same bytes are written once.
class PdfNativeSaveUpdate {
 public:
  explicit PdfNativeSaveUpdate(const PdfNativeSaveFile& base);

  // The number of an object written as `body` (its bytes between "obj" and
  // "endobj").
  int add(QByteArray body);
  // A number whose object is filled in later, for objects that lead back to
  // themselves.
  int reserve() { return _nextNumber++; }
  void fill(int number, QByteArray body);
  void replace(int number, int generation, QByteArray body);

  // The bytes that follow the base file.
  QByteArray written() const;

  static QByteArray streamBody(const PdfNativeSaveValue& dictionary, QByteArrayView data);

 private:
  struct Entry {
    int generation = 0;
    QByteArray body;
  };

  const PdfNativeSaveFile& _base;
  int _nextNumber;
  std::map<int, Entry> _objects;
  QHash<QByteArray, int> _numbersByBody;
};
