#pragma once

#include <QString>

// What a locked study set's row keeps instead of its password.
struct StudySetPasswordVerifier {
  QString salt;
  QString digest;
};
