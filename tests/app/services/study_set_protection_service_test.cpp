/*
 * Exercises creating a password verifier and checking a password against it. A verifier is a salt
 * plus a hex digest, and verifyPassword needs both with the password, so the tests pass the two
 * parts back as stored.
 */
#include "services/study_set_protection_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

TEST(StudySetProtectionServiceTest, VerifiersHaveTheStoredFormAndFreshSalts) {
  const StudySetProtectionService service;
  const auto first = service.createPasswordVerifier("secret");
  const auto second = service.createPasswordVerifier("secret");
  // Sixteen bytes in padded base64 give 22 characters and "==", 24 in all; the pattern below
  // admits the URL alphabet, with - and _ in place of + and /.
  EXPECT_EQ(first.salt.size(), 24);
  EXPECT_TRUE(first.salt.endsWith("=="));
  EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{22}==$").match(first.salt).hasMatch());
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(first.digest).hasMatch());
  EXPECT_NE(first.salt, second.salt);
  EXPECT_NE(first.digest, second.digest);
  EXPECT_TRUE(service.verifyPassword(first.digest, "secret", first.salt));
  EXPECT_TRUE(service.verifyPassword(second.digest, "secret", second.salt));
}

TEST(StudySetProtectionServiceTest, OnlyTheExactPasswordVerifies) {
  const StudySetProtectionService service;
  const auto verifier = service.createPasswordVerifier("secret");
  EXPECT_FALSE(service.verifyPassword(verifier.digest, "secret ", verifier.salt));
  EXPECT_FALSE(service.verifyPassword(verifier.digest, "Secret", verifier.salt));
  EXPECT_FALSE(service.verifyPassword(QString(), "secret", verifier.salt));
  EXPECT_FALSE(service.verifyPassword(verifier.digest, "secret", std::nullopt));
  // Pins the hashed text as salt, "::", password; another order or separator would make stored
  // digests stop verifying.
  EXPECT_EQ(StudySetProtectionService::_hashPassword("pw", "salt"),
            QString::fromLatin1(QCryptographicHash::hash("salt::pw", QCryptographicHash::Sha256).toHex()));
}

}  // namespace
