#pragma once

#include <QString>
#include <optional>

#include "services/study_set_password_verifier.h"

// Makes and checks study-set password verifiers: a salt of 16 random bytes
// (URL-safe base64) and the SHA-256 of salt + "::" + password as lower-case
// hex. The password is taken exactly as typed and never kept or logged.
class StudySetProtectionService {
 public:
  StudySetPasswordVerifier createPasswordVerifier(const QString& password) const;
  // False when salt or digest is missing or empty. The digests are compared
  // in constant time.
  bool verifyPassword(const std::optional<QString>& storedDigest, const QString& password,
                      const std::optional<QString>& storedSalt) const;

  static QString _hashPassword(const QString& password, const QString& salt);
};
