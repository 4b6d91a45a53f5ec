#pragma once

#include <QByteArray>

namespace tk {

// A place outside the configuration directory that can hold the secret
// store's key for this user, such as the desktop's keyring. Every call
// answers within a bounded time.
class KeyVault {
 public:
  enum class Status { found, missing, unavailable };
  struct Lookup {
    Status status = Status::unavailable;
    QByteArray key;
  };

  virtual ~KeyVault() = default;
  virtual Lookup read() = 0;
  // Whether the key is now held by the vault.
  virtual bool write(const QByteArray& key) = 0;
};

}  // namespace tk
