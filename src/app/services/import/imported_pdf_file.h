#pragma once

#include <QString>

// The PDF an import copies into a study set, and the name it goes under.
struct ImportedPdfFile {
  QString file;
  QString displayName;
  // A temporary file made by a conversion, which the caller deletes when it
  // is done with it.
  bool isConverted = false;
};
