/*
 * Makes a password verifier from a fresh random salt, and checks a typed password by hashing it
 * again with the stored salt and comparing the hex digests.
 */
#include "services/study_set_protection_service.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

constexpr int kSaltBytes = 16;

// Collects the differences of all bytes without leaving the loop early, so the time does not show
// where the first mismatch is. Just a difference in length returns at once.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

QString StudySetProtectionService::_hashPassword(const QString& password, const QString& salt) {
  const QByteArray input = (salt + QStringLiteral("::") + password).toUtf8();
  return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

StudySetPasswordVerifier StudySetProtectionService::createPasswordVerifier(const QString& password) const {
  // 16 bytes are four 32-bit words, the unit that fillRange writes; as base64 they give 24
  // characters, padding included.
  quint32 words[kSaltBytes / sizeof(quint32)];
  QRandomGenerator::system()->fillRange(words);
  const QByteArray bytes(reinterpret_cast<const char*>(words), kSaltBytes);
  const QString salt = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
  return {salt, _hashPassword(password, salt)};
}

bool StudySetProtectionService::verifyPassword(const std::optional<QString>& storedDigest, const QString& password,
                                               const std::optional<QString>& storedSalt) const {
  if (!storedDigest || !storedSalt || storedDigest->isEmpty() || storedSalt->isEmpty()) return false;
  return equalInConstantTime(_hashPassword(password, *storedSalt).toLatin1(), storedDigest->toLatin1());
}
