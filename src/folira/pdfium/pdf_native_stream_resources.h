#pragma once

#include "folira/pdfium/pdf_native_save_update.h"
#include "folira/pdfium/pdf_native_save_value.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <map>
#include <vector>

// The resources that content written by the save itself names on one page:
// graphics states and pictures, each an object of the update, under names
// the page does not use yet (spelt as the engine spells its own, "FXE1",
// "FXX1").
class PdfNativeStreamResources {
 public:
  explicit PdfNativeStreamResources(PdfNativeSaveUpdate& update) : _update(update) {}

  // A name the page already has under `category` ("ExtGState", "XObject").
  void take(const QByteArray& category, const QByteArray& name);
  // The name of a graphics state dictionary; equal dictionaries share one.
  QByteArray graphicsState(const PdfNativeSaveValue& dictionary);
  // The name of an object of the update under `category`.
  QByteArray nameOf(const QByteArray& category, int number);

  PdfNativeSaveUpdate& update() { return _update; }
  // What the page's resources gain, by category.
  const std::map<QByteArray, std::vector<PdfNativeSaveValue::Entry>>& added() const { return _added; }

 private:
  struct Names {
    QSet<QByteArray> taken;
    QHash<int, QByteArray> byNumber;
    int next = 1;
  };

  PdfNativeSaveUpdate& _update;
  std::map<QByteArray, Names> _names;
  std::map<QByteArray, std::vector<PdfNativeSaveValue::Entry>> _added;
};
