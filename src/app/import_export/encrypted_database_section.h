#pragma once

#include <QString>

#include "toolkit/json/json.h"

// Where a package keeps its encrypted rows and the IV they were encrypted
// with (base64).
struct EncryptedDatabaseSection {
  QString file;
  QString initializationVector;

  // Raises FormatError with the text the import shows.
  static EncryptedDatabaseSection fromJson(const tk::Json& map);
  tk::Json toJson() const;
};
