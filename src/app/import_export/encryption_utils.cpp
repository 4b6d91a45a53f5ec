/*
 * Runs AES in both directions through the OpenSSL functions that tk::openSsl() provides.
 * encryptAes and decryptAes differ only in the flag they hand to runAesCbc, which checks lengths,
 * owns the cipher context and sizes the output. The same IV and key must be given to both
 * directions, so a caller has to keep the IV from generateIV with the ciphertext.
 */
#include "import_export/encryption_utils.h"

#include "toolkit/crypto/open_ssl_functions.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <memory>
#include <stdexcept>

namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { tk::openSsl().EVP_CIPHER_CTX_free(context); }
};

QByteArray runAesCbc(const QByteArray& input, const QByteArray& iv, const QByteArray& key, bool encrypt) {
  // OpenSSL takes key and IV as bare pointers and reads 32 and 16 bytes, so a shorter array would
  // be read past its end.
  if (key.size() != EncryptionUtils::keyBytes) throw std::runtime_error("AES key must be 32 bytes");
  if (iv.size() != EncryptionUtils::ivBytes) throw std::runtime_error("AES IV must be 16 bytes");
  const tk::OpenSslFunctions& ssl = tk::openSsl();
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(ssl.EVP_CIPHER_CTX_new());
  if (!context) throw std::runtime_error("AES context could not be created");
  const auto* keyData = reinterpret_cast<const unsigned char*>(key.constData());
  const auto* ivData = reinterpret_cast<const unsigned char*>(iv.constData());
  if (ssl.EVP_CipherInit_ex(context.get(), ssl.EVP_aes_256_cbc(), nullptr, keyData, ivData, encrypt ? 1 : 0) != 1) {
    throw std::runtime_error("AES initialisation failed");
  }
  // Padding adds 1 to 16 bytes, so one extra block is enough: 20 bytes of input encrypt to 32, and
  // 32 bytes to 48.
  QByteArray output(input.size() + EncryptionUtils::ivBytes, Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(output.data());
  int written = 0;
  if (ssl.EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                           int(input.size())) != 1) {
    throw std::runtime_error("AES update failed");
  }
  int finalWritten = 0;
  if (ssl.EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1) {
    throw std::runtime_error(encrypt ? "AES encryption failed" : "AES decryption failed: bad padding");
  }
  // Update and final each report their own count; the sum drops the unused tail, or the padding
  // when decrypting.
  output.truncate(written + finalWritten);
  return output;
}

}  // namespace

QByteArray EncryptionUtils::deriveAesKeyFromString(const QString& passphrase) {
  // The digest is 32 bytes long, exactly keyBytes, whatever the passphrase's length.
  return QCryptographicHash::hash(passphrase.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray EncryptionUtils::generateIV() {
  QByteArray iv(ivBytes, Qt::Uninitialized);
  auto* generator = QRandomGenerator::system();
  for (char& byte : iv) byte = char(generator->bounded(256));
  return iv;
}

QByteArray EncryptionUtils::encryptAes(const QByteArray& plaintext, const QByteArray& iv, const QByteArray& key) {
  return runAesCbc(plaintext, iv, key, true);
}

QByteArray EncryptionUtils::decryptAes(const QByteArray& ciphertext, const QByteArray& iv, const QByteArray& key) {
  return runAesCbc(ciphertext, iv, key, false);
}
