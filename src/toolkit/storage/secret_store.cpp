/*
 * Seals short byte strings into printable text with AES-256-GCM and opens them again. protect()
 * draws a nonce, encrypts under the key and writes nonce, ciphertext and tag as Base64 behind a
 * fixed prefix; unprotect() takes the same layout apart. Both get the key from key(), which loads
 * it on first use, from the vault if that works and otherwise from the key file, and keeps it in
 * _key until the store is destroyed. Trouble with the key raises SecretStoreError, while a text
 * that does not open gives nothing.
 */
#include "toolkit/storage/secret_store.h"

#include "toolkit/crypto/open_ssl_functions.h"
#include "toolkit/storage/keyring_key_vault.h"
#include "toolkit/storage/user_directories.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tk {

namespace {

// Sizes in bytes, which also fix the stored layout: a secret of 5 bytes becomes 12 + 5 + 16 = 33
// bytes, or 44 Base64 characters after the prefix.
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// Stored texts are recognised by this prefix alone, so after a change to it the earlier ones would
// no longer count as protected.
constexpr QLatin1StringView kPrefix("tk-secret:v1:");
// Binds every protected text to this format version.
constexpr QLatin1StringView kAssociatedData("vorazo secret store v1");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void fail(const std::string& what, int error = 0) {
  std::string message = "SecretStore: " + what;
  if (error != 0) message += ": " + std::string(std::strerror(error));
  throw SecretStoreError(message);
}

// The generator fills whole 32-bit words, so the count is rounded up: 12 bytes take 3 words, 13
// would take 4 with the last 3 bytes dropped. The words are wiped because they may have become a
// key.
QByteArray randomBytes(int count) {
  std::vector<quint32> words(size_t((count + 3) / 4));
  QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
  QByteArray bytes(reinterpret_cast<const char*>(words.data()), count);
  openSsl().OPENSSL_cleanse(words.data(), words.size() * sizeof(quint32));
  return bytes;
}

// Closes the descriptor when the scope ends, also when fail() throws in between. A negative value
// from a failed open is allowed and is not closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : _fd(fd) {}
  ~Descriptor() {
    if (_fd >= 0) ::close(_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return _fd; }

 private:
  int _fd;
};

// A write may take only part of the bytes, so the loop goes on from where it stopped; a signal
// only repeats the call, and a write of nothing counts as failure so that the loop ends. The fsync
// puts the key on the disk before createKeyFile gives it its final name.
bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += written;
  }
  return ::fsync(fd) == 0;
}

// Nothing when the file does not exist. A key file that is a link, belongs
// to another user or has the wrong size is refused; a looser mode is
// tightened.
std::optional<QByteArray> readKeyFile(const QString& path) {
  const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    // Only a missing file lets the caller make a new key. Any other error, such as ELOOP for a
    // link, must raise, or an existing key would be taken for absent.
    if (errno == ENOENT) return std::nullopt;
    fail("cannot open the key file", errno);
  }
  struct stat status {};
  // The checks use the open descriptor, so they describe the very file that is read below.
  if (::fstat(fd.get(), &status) != 0) fail("cannot examine the key file", errno);
  if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) fail("the key file is not a file of this user");
  if (status.st_size != kKeySize) fail("the key file has the wrong size");
  // Any group or other bit counts: 0640 & 077 is 040, so that file is set to 0600.
  if ((status.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) fail("cannot make the key file private", errno);
  QByteArray key(kKeySize, '\0');
  if (::read(fd.get(), key.data(), kKeySize) != kKeySize) fail("cannot read the key file", errno);
  return key;
}

// Writes the key under a temporary name and links it into place, so that a
// reader never sees half a key and two processes agree on one key: the
// second link fails and that process reads the first one's key.
void createKeyFile(const QString& path, const QByteArray& key) {
  const QByteArray finalName = QFile::encodeName(path);
  QByteArray temporaryName = finalName + ".XXXXXX";
  // mkostemp replaces the X characters in place, so temporaryName holds the real name from here
  // on. It lies beside the final name because a hard link cannot cross file systems.
  const Descriptor fd(::mkostemp(temporaryName.data(), O_CLOEXEC));
  if (fd.get() < 0) fail("cannot create the key file", errno);
  const bool written = ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), key);
  // errno is saved after each step because the unlink below may overwrite it.
  const int writeError = errno;
  const bool linked = written && ::link(temporaryName.constData(), finalName.constData()) == 0;
  const int linkError = errno;
  ::unlink(temporaryName.constData());
  if (!written) fail("cannot write the key file", writeError);
  // EEXIST means another process stored its key first. That is no failure, as keyFromFile reads
  // back whichever key is in place.
  if (!linked && linkError != EEXIST) fail("cannot store the key file", linkError);
}

void removeKeyFile(const QString& path) {
  // A missing file is the usual case once the key lives in the vault, so ENOENT is accepted.
  if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) fail("cannot remove the key file", errno);
}

// Gives the ciphertext, as long as the plain text, followed by the tag. A nonce must not repeat
// under one key, or GCM loses its protection.
QByteArray encrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain) {
  const OpenSslFunctions& ssl = openSsl();
  CipherContext context(ssl.EVP_CIPHER_CTX_new(), ssl.EVP_CIPHER_CTX_free);
  QByteArray sealed(plain.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  int length = 0;
  int finalLength = 0;
  // The order matters: the cipher is chosen first without a key so that the nonce length can be
  // set before the nonce itself, the associated data goes in with a null output ahead of the text,
  // and the tag exists only after the final call.
  const bool ok =
      context && ssl.EVP_EncryptInit_ex(context.get(), ssl.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      ssl.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
      ssl.EVP_EncryptInit_ex(context.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                             reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
      ssl.EVP_EncryptUpdate(context.get(), nullptr, &length,
                            reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
                            int(kAssociatedData.size())) == 1 &&
      ssl.EVP_EncryptUpdate(context.get(), out, &length, reinterpret_cast<const unsigned char*>(plain.constData()),
                            int(plain.size())) == 1 &&
      ssl.EVP_EncryptFinal_ex(context.get(), out + length, &finalLength) == 1 &&
      ssl.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + plain.size()) == 1;
  if (!ok) fail("encryption failed");
  return sealed;
}

// Expects at least kTagSize bytes, which unprotect() checks, since a shorter input would make
// cipherSize negative. A wrong tag and an error inside OpenSSL both give nothing.
std::optional<QByteArray> decrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& sealed) {
  const OpenSslFunctions& ssl = openSsl();
  const qsizetype cipherSize = sealed.size() - kTagSize;
  CipherContext context(ssl.EVP_CIPHER_CTX_new(), ssl.EVP_CIPHER_CTX_free);
  QByteArray plain(cipherSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  QByteArray tag = sealed.right(kTagSize);
  int length = 0;
  int finalLength = 0;
  // The same steps as in encrypt, with the same associated data, but the tag is handed over before
  // the final call, which compares it. Until that call succeeds the bytes in plain are unverified.
  const bool ok =
      context && ssl.EVP_DecryptInit_ex(context.get(), ssl.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      ssl.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
      ssl.EVP_DecryptInit_ex(context.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                             reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
      ssl.EVP_DecryptUpdate(context.get(), nullptr, &length,
                            reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
                            int(kAssociatedData.size())) == 1 &&
      ssl.EVP_DecryptUpdate(context.get(), out, &length, reinterpret_cast<const unsigned char*>(sealed.constData()),
                            int(cipherSize)) == 1 &&
      ssl.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      ssl.EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) == 1;
  if (!ok) {
    // The buffer may already hold decrypted bytes that failed the check, so they are wiped rather
    // than returned.
    ssl.OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    return std::nullopt;
  }
  return plain;
}

}  // namespace

SecretStore& SecretStore::forCurrentUser() {
  // Built on the first call and shared afterwards. If config() throws, the static stays unmade and
  // the next call tries again.
  static SecretStore store(UserDirectories::config() + QStringLiteral("/secret.key"),
                           std::make_unique<KeyringKeyVault>(QStringLiteral("vorazo"), QStringLiteral("secret-store-key")));
  return store;
}

SecretStore::SecretStore(QString keyFilePath, std::unique_ptr<KeyVault> vault)
    : _keyFilePath(std::move(keyFilePath)), _vault(std::move(vault)) {}

SecretStore::~SecretStore() {
  // An empty key was never loaded, so there is nothing to wipe.
  if (!_key.isEmpty()) openSsl().OPENSSL_cleanse(_key.data(), size_t(_key.size()));
}

bool SecretStore::isProtected(const QString& text) { return text.startsWith(kPrefix); }

// An empty _key means not loaded yet. When loading throws it stays empty, so the next call tries
// again; once loaded, later changes in the vault or the file are not noticed.
const QByteArray& SecretStore::key() {
  if (!_key.isEmpty()) return _key;
  std::optional<QByteArray> kept = _vault ? keyFromVault() : std::nullopt;
  _key = kept ? std::move(*kept) : keyFromFile();
  return _key;
}

// The vault's key, once it holds one: the key file's (so texts protected
// before keep opening) or a fresh one. What the vault answers after the
// write is used, so two processes starting together agree on one key.
std::optional<QByteArray> SecretStore::keyFromVault() {
  KeyVault::Lookup found = _vault->read();
  // Without a vault the key file is left untouched, and key() falls back to it.
  if (found.status == KeyVault::Status::unavailable) return std::nullopt;
  // A vault key of the wrong size is treated like a missing one and is written over.
  if (found.status != KeyVault::Status::found || found.key.size() != kKeySize) {
    QByteArray adopted = readKeyFile(_keyFilePath).value_or(randomBytes(kKeySize));
    const bool written = _vault->write(adopted);
    openSsl().OPENSSL_cleanse(adopted.data(), size_t(adopted.size()));
    if (!written) return std::nullopt;
    found = _vault->read();
    if (found.status != KeyVault::Status::found || found.key.size() != kKeySize) return std::nullopt;
  }
  // Reached only after the vault has given back a key of the right size; removing the file any
  // earlier could lose the only copy.
  removeKeyFile(_keyFilePath);
  return std::move(found.key);
}

QByteArray SecretStore::keyFromFile() {
  std::optional<QByteArray> stored = readKeyFile(_keyFilePath);
  if (!stored) {
    QByteArray fresh = randomBytes(kKeySize);
    createKeyFile(_keyFilePath, fresh);
    openSsl().OPENSSL_cleanse(fresh.data(), size_t(fresh.size()));
    // Reads the file again instead of returning the fresh key, because another process may have
    // linked its own first.
    stored = readKeyFile(_keyFilePath);
    if (!stored) fail("the key file vanished after it was made");
  }
  return std::move(*stored);
}

QString SecretStore::protect(const QByteArray& plain) {
  // A new nonce for each call also makes the same secret give a different text every time.
  const QByteArray nonce = randomBytes(kNonceSize);
  return kPrefix + QString::fromLatin1((nonce + encrypt(key(), nonce, plain)).toBase64());
}

std::optional<QByteArray> SecretStore::unprotect(const QString& text) {
  if (!isProtected(text)) return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(text.mid(kPrefix.size()).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  // The least is 12 + 16 = 28 bytes, which is an empty secret and is accepted.
  if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize) return std::nullopt;
  return decrypt(key(), decoded.decoded.left(kNonceSize), decoded.decoded.mid(kNonceSize));
}

}  // namespace tk
