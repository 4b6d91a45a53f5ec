#pragma once

#include "toolkit/storage/key_vault.h"

#include <QString>

#include <chrono>

namespace tk {

// The key in the user's keyring (the Secret Service, or KWallet) through
// QtKeychain. Without a running keyring service, off the application's
// thread, or when the service does not answer in time, it is unavailable.
class KeyringKeyVault : public KeyVault {
 public:
  KeyringKeyVault(QString service, QString entry, std::chrono::milliseconds timeout = std::chrono::seconds(5));

  Lookup read() override;
  bool write(const QByteArray& key) override;

 private:
  QString _service;
  QString _entry;
  std::chrono::milliseconds _timeout;
};

}  // namespace tk
