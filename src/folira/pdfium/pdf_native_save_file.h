#pragma once

#include "folira/pdfium/pdf_native_save_value.h"

#include <QByteArray>
#include <QHash>

#include <vector>

// A PDF file as PDFium writes it whole, read where asked: its objects are
// found through one cross-reference table (not a stream) and parsed one at a
// time.
// Raises PdfException where the file is not of that form.
class PdfNativeSaveFile {
 public:
  struct Object {
    PdfNativeSaveValue value;
    int generation = 0;
    bool isStream = false;
    // The bytes between "stream" and "endstream", as stored.
    QByteArrayView streamData;
  };

  explicit PdfNativeSaveFile(QByteArray bytes);

  const QByteArray& bytes() const { return _bytes; }
  const PdfNativeSaveValue& trailer() const { return _trailer; }
  qsizetype crossReferenceOffset() const { return _crossReferenceOffset; }
  int objectCount() const;

  Object object(int number) const;
  // `value` itself, or the object it refers to.
  PdfNativeSaveValue resolved(const PdfNativeSaveValue& value) const;
  // The object numbers of the page dictionaries, in page order.
  std::vector<int> pageNumbers() const;
  // The content streams of `page` (a page dictionary), in drawing order.
  std::vector<PdfNativeSaveValue> contentStreams(const PdfNativeSaveValue& page) const;
  // The resources of `page`, its own or a parent's.
  PdfNativeSaveValue resourcesOf(PdfNativeSaveValue page) const;

 private:
  void readCrossReference();
  void collectPages(const PdfNativeSaveValue& node, std::vector<int>& pages, int depth) const;

  QByteArray _bytes;
  PdfNativeSaveValue _trailer;
  qsizetype _crossReferenceOffset = 0;
  QHash<int, qsizetype> _offsets;
};
