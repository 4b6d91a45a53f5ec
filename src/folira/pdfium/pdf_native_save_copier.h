#pragma once

#include "folira/pdfium/pdf_native_save_file.h"
#include "folira/pdfium/pdf_native_save_update.h"

#include <QHash>
#include <QSet>

// Copies objects of one file into the update of another: each object it
// reaches is copied once, with its references renumbered to the copies.
class PdfNativeSaveCopier {
 public:
  PdfNativeSaveCopier(const PdfNativeSaveFile& source, PdfNativeSaveUpdate& update)
      : _source(source), _update(update) {}

  // `value` with what it refers to in the source copied into the update.
  PdfNativeSaveValue copied(const PdfNativeSaveValue& value);

 private:
  int copiedObject(int number);

  const PdfNativeSaveFile& _source;
  PdfNativeSaveUpdate& _update;
  QHash<int, int> _numbers;
  QSet<int> _copying;
};
