#pragma once

#include <QString>

// Where a conversion stands: 0 to 100, and the stage shown under the title.
struct DocumentImportProgress {
  int percent = 0;
  QString message;
};
