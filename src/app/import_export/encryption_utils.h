#pragma once

#include <QByteArray>
#include <QString>

// AES-256-CBC with PKCS#7 padding, as the database part of a study-set
// package is stored. The key comes from the build's package passphrase, so
// this hides a package's rows from a casual look and nothing more: it is no
// protection against anyone who has the application.
class EncryptionUtils {
 public:
  static constexpr int keyBytes = 32;
  static constexpr int ivBytes = 16;

  // SHA-256 of the passphrase's UTF-8 bytes.
  static QByteArray deriveAesKeyFromString(const QString& passphrase);
  // Sixteen bytes from the system's secure random source.
  static QByteArray generateIV();
  // Raise std::runtime_error for a key or IV of the wrong length and for a
  // cipher failure, a bad padding included.
  static QByteArray encryptAes(const QByteArray& plaintext, const QByteArray& iv, const QByteArray& key);
  static QByteArray decryptAes(const QByteArray& ciphertext, const QByteArray& iv, const QByteArray& key);
};
