#pragma once

#include "toolkit/storage/key_vault.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tk {

class SecretStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Protects small secrets (the signed-in session) for the current user, the
// way per-user data protection does on Windows: AES-256-GCM under a random
// key kept in a file that only this user can read (mode 0600, inside the
// private configuration directory). Where a vault (the desktop's keyring)
// is available the key lives there instead, and a key file left from a
// time without one moves into it. A protected text is useless without that
// key and any change to it is detected. Secrets are never logged.
class SecretStore {
 public:
  // The store of this user: the key in the keyring, else in the user's
  // configuration directory.
  static SecretStore& forCurrentUser();

  // A store over a key file of its own, and a vault when one is given; the
  // key is created on first use.
  explicit SecretStore(QString keyFilePath, std::unique_ptr<KeyVault> vault = nullptr);
  ~SecretStore();
  SecretStore(const SecretStore&) = delete;
  SecretStore& operator=(const SecretStore&) = delete;

  // Whether the text has the protected form (it may still fail to open).
  static bool isProtected(const QString& text);

  // Raises SecretStoreError when the key cannot be read or made.
  QString protect(const QByteArray& plain);
  // Nothing for a text that is not in the protected form, was changed, or
  // was protected under another key.
  std::optional<QByteArray> unprotect(const QString& text);

 private:
  const QByteArray& key();
  std::optional<QByteArray> keyFromVault();
  QByteArray keyFromFile();

  QString _keyFilePath;
  std::unique_ptr<KeyVault> _vault;
  QByteArray _key;
};

}  // namespace tk
