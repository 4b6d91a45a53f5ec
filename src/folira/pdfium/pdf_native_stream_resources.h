#pragma once

#include "folira/pdfium/pdf_native_save_update.h"
#include "folira/pdfium/pdf_native_save_value.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <vector>

// The resources that content written by the save itself names on one page:
// graphics states, pictures and what text runs use, each an object of the
// update, under names the page does not use yet (spelt as the engine spells
// its own, "FXE1", "FXX1"). Names are given out while the page's content is
// written, which may happen beside other pages; the objects they stand for
// are numbered afterwards, page after page, in the order of their names.
class PdfNativeStreamResources {
 public:
  // The number of a named object, found or added to the update once the
  // page's turn comes.
  using Number = std::function<int()>;

  explicit PdfNativeStreamResources(PdfNativeSaveUpdate& update) : _update(update) {}

  // A name the page already has under `category` ("ExtGState", "XObject").
  void take(const QByteArray& category, const QByteArray& name);
  // The name of a graphics state dictionary; equal dictionaries share one.
  QByteArray graphicsState(const PdfNativeSaveValue& dictionary);
  // The name of an object under `category`; objects of equal `key` share
  // one.
  QByteArray nameOf(const QByteArray& category, const QByteArray& key, Number number);
  // Numbers the named objects. Only one page's resources do so at a time.
  void resolve();

  // What the page's resources gain, by category, once resolved.
  const std::map<QByteArray, std::vector<PdfNativeSaveValue::Entry>>& added() const { return _added; }

 private:
  struct Names {
    QSet<QByteArray> taken;
    QHash<QByteArray, QByteArray> byKey;
    int next = 1;
  };
  struct Named {
    QByteArray category;
    QByteArray name;
    Number number;
  };

  PdfNativeSaveUpdate& _update;
  std::map<QByteArray, Names> _names;
  std::vector<Named> _named;
  std::map<QByteArray, std::vector<PdfNativeSaveValue::Entry>> _added;
};
