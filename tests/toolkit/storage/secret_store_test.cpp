/*
 * Tests sealing text under a key that lives in a key file or in a keyring reached through
 * tk::KeyVault. protect() returns a sealed text, and unprotect() gives the bytes back or no value
 * at all. Stores built on the same key path share one key, so a test creates a second store to
 * show that nothing depends on the first object's memory. The later tests pass in a keyring held
 * in memory and then look at where the key ended up.
 */
#include "toolkit/storage/secret_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using tk::SecretStore;

class SecretStoreTest : public ::testing::Test {
 protected:
  QString keyPath(const char* name = "secret.key") const { return _dir.path() + "/" + name; }
  QTemporaryDir _dir;
};

TEST_F(SecretStoreTest, ProtectedTextOpensAgainAndHidesThePlainText) {
  SecretStore store(keyPath());
  const QByteArray plain = R"({"accessToken":"eyJ.access-value","refreshToken":"r-123"})";
  const QString sealed = store.protect(plain);
  EXPECT_TRUE(SecretStore::isProtected(sealed));
  EXPECT_FALSE(sealed.contains("access-value"));
  EXPECT_NE(store.protect(plain), sealed) << "every protection uses a fresh nonce";
  EXPECT_EQ(store.unprotect(sealed), plain);
  // Empty content is a valid payload: it opens as an empty byte array, which callers can tell from
  // the missing value of a failed opening.
  EXPECT_EQ(store.unprotect(store.protect({})), QByteArray());
  EXPECT_EQ(SecretStore(keyPath()).unprotect(sealed), plain) << "the key file is reused";
}

TEST_F(SecretStoreTest, ChangedForeignOrPlainTextsDoNotOpen) {
  SecretStore store(keyPath());
  const QString sealed = store.protect("payload");
  QString flipped = sealed;
  const qsizetype last = flipped.size() - 3;
  // Choosing between two letters makes sure that the character really changes, whatever it was
  // before.
  flipped[last] = flipped[last] == u'A' ? u'B' : u'A';
  // In order: one character changed, the end cut off, foreign characters appended, a text that was
  // never sealed, and a header with nothing after it.
  const QString cases[] = {flipped, sealed.left(sealed.size() - 8), sealed + "!!", "{\"plain\":1}", "tk-secret:v1:"};
  for (const QString& text : cases) EXPECT_FALSE(store.unprotect(text).has_value()) << text.toStdString();
  // The second path has no key file yet, so this store gets a key of its own, under which the text
  // must not open.
  EXPECT_FALSE(SecretStore(keyPath("other.key")).unprotect(sealed).has_value());
}

TEST_F(SecretStoreTest, TheKeyFileIsPrivateAndAWrongOneIsRefused) {
  // Called for its side effect: the first protection creates the key file that the rest of the
  // test works on.
  SecretStore(keyPath()).protect("x");
  EXPECT_EQ(QFile::permissions(keyPath()), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadUser | QFileDevice::WriteUser);
  QFile::setPermissions(keyPath(), QFile::permissions(keyPath()) | QFileDevice::ReadOther);
  // A new store is used so that the existing file is looked at again with its widened mode.
  SecretStore(keyPath()).protect("x");
  EXPECT_FALSE(QFile::permissions(keyPath()) & QFileDevice::ReadOther) << "a looser mode is tightened";

  QFile shortKey(keyPath("short.key"));
  ASSERT_TRUE(shortKey.open(QIODevice::WriteOnly));
  shortKey.write("too short");
  shortKey.close();
  // A key file of the wrong length is an error. Carrying on with a fresh key instead would leave
  // texts sealed under the old one unreadable.
  EXPECT_THROW(SecretStore(keyPath("short.key")).protect("x"), tk::SecretStoreError);

  // The link leads to a valid key file, so the refusal can only be about the link.
  ASSERT_TRUE(QFile::link(keyPath(), keyPath("link.key")));
  EXPECT_THROW(SecretStore(keyPath("link.key")).protect("x"), tk::SecretStoreError);
}

// A keyring held in memory; its state is shared with the test.
class MemoryKeyVault : public tk::KeyVault {
 public:
  // The store owns its vault through a unique_ptr, so the test keeps the state outside and can
  // look at it afterwards. The state has to outlive each vault that refers to it.
  struct State {
    bool available = true;
    bool writable = true;
    QByteArray key;
  };
  explicit MemoryKeyVault(State& state) : _state(state) {}
  Lookup read() override {
    if (!_state.available) return {};
    // An empty key stands for a reachable keyring with no entry. That differs from the default
    // Lookup returned above when there is no service.
    return {_state.key.isEmpty() ? Status::missing : Status::found, _state.key};
  }
  bool write(const QByteArray& key) override {
    if (!_state.available || !_state.writable) return false;
    _state.key = key;
    return true;
  }

 private:
  State& _state;
};

TEST_F(SecretStoreTest, TheKeyringHoldsTheKeyAndTakesOverAnOldKeyFile) {
  const QString sealedUnderFile = SecretStore(keyPath()).protect("before the keyring");
  // The key has to be copied now, because the first use of the store with a keyring removes the
  // file.
  const QByteArray fileKey = [&] {
    QFile file(keyPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  MemoryKeyVault::State keyring;

  SecretStore moved(keyPath(), std::make_unique<MemoryKeyVault>(keyring));
  // This call does the takeover as well, so the two checks on the keyring and the file have to
  // follow it.
  EXPECT_EQ(moved.unprotect(sealedUnderFile), "before the keyring") << "texts protected before keep opening";
  EXPECT_EQ(keyring.key, fileKey);
  EXPECT_FALSE(QFile::exists(keyPath())) << "the key no longer lies in a file";

  const QString sealedUnderKeyring = SecretStore(keyPath(), std::make_unique<MemoryKeyVault>(keyring)).protect("now");
  EXPECT_FALSE(QFile::exists(keyPath()));
  EXPECT_EQ(SecretStore(keyPath(), std::make_unique<MemoryKeyVault>(keyring)).unprotect(sealedUnderKeyring), "now");
}

TEST_F(SecretStoreTest, WithoutAUsableKeyringTheKeyFileIsUsed) {
  struct Case {
    const char* name;
    MemoryKeyVault::State keyring;
    bool keyInKeyring;
  };
  // The braces give available, writable and the initial key. A keyring that can be read but not
  // written must lead to the key file just as an absent one does.
  const Case cases[] = {
      {"a fresh key goes into an empty keyring", {true, true, {}}, true},
      {"no keyring service", {false, true, {}}, false},
      {"a keyring that refuses the write", {true, false, {}}, false},
  };
  // Taken by value, since the vault writes the new key into the case's own state and the table is
  // const.
  for (Case c : cases) {
    QTemporaryDir dir;
    const QString keyFile = dir.path() + "/secret.key";
    const QString sealed = SecretStore(keyFile, std::make_unique<MemoryKeyVault>(c.keyring)).protect("text");
    EXPECT_EQ(!c.keyring.key.isEmpty(), c.keyInKeyring) << c.name;
    EXPECT_EQ(QFile::exists(keyFile), !c.keyInKeyring) << c.name;
    // A second store has to find the key wherever the first one put it.
    EXPECT_EQ(SecretStore(keyFile, std::make_unique<MemoryKeyVault>(c.keyring)).unprotect(sealed), "text") << c.name;
  }
}

}  // namespace
