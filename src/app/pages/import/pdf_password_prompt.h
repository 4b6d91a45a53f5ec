#pragma once

#include "folira/pdfium/password_provider.h"

#include <QString>

// Asks the user for the password of a protected PDF, by the file's name,
// each time the engine refused the previous answer; cancelling gives up.
class PdfPasswordPrompt {
 public:
  static PasswordProvider forFile(QString displayName);
};
