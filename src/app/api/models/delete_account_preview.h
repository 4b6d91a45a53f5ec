#pragma once

#include "toolkit/json/json.h"

#include <QString>

// What deleting the account removes, as the server sees it; the account
// controller puts the local counts in.
struct DeleteAccountPreview {
  qint64 localStudySetCount = 0;
  qint64 localDocumentCount = 0;
  QString warningText;

  // From the body's "data" object, or the body itself without one.
  static DeleteAccountPreview fromJson(const tk::Json& body);
};
