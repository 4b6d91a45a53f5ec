#pragma once

#include "database/models/document_page_margin.h"

// The stored form of a document's page margins: a JSON object of page keys
// to {"top", "bottom"}.
class DocumentPageMarginCodec {
 public:
  // Whatever the column holds: anything but a text holding a JSON object
  // reads as no margins; entries that are not objects are dropped.
  static DocumentPageMargins decode(const tk::Json& raw);
  static QString encode(const DocumentPageMargins& margins);

 private:
  static qint64 _readNonNegativeInt(const tk::Json& value);
};
