/*
 * Checks KeyringKeyVault with and without a running keyring service. The two tests skip under
 * opposite conditions, so one of them runs in either environment. With a keyring, the second
 * follows a SecretStore as its key moves from a key file into the keyring.
 */
#include "toolkit/storage/keyring_key_vault.h"
#include "toolkit/storage/secret_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

namespace {

using tk::KeyringKeyVault;
using tk::KeyVault;
using tk::SecretStore;

// A keyring is there only when tests/scripts/with_keyring.sh started one.
bool keyringStarted() { return qEnvironmentVariableIsSet("VORAZO_TEST_KEYRING"); }

// Asks secret-tool instead of the vault, so the entry is confirmed by a separate program. Returns
// an empty string if the tool does not start, takes over ten seconds or finds nothing.
QString lookUpInKeyring(const QString& service, const QString& entry) {
  QProcess lookup;
  lookup.start(QStringLiteral("secret-tool"), {"lookup", "server", service, "user", entry});
  if (!lookup.waitForFinished(10000)) return {};
  return QString::fromUtf8(lookup.readAllStandardOutput());
}

TEST(KeyringKeyVault, WithoutAKeyringServiceItIsUnavailable) {
  if (keyringStarted()) GTEST_SKIP() << "a keyring runs for this process";
  KeyringKeyVault vault(QStringLiteral("vorazo-test"), QStringLiteral("secret-store-key"));
  EXPECT_EQ(vault.read().status, KeyVault::Status::unavailable);
  EXPECT_FALSE(vault.write(QByteArray(32, 'k')));
}

TEST(KeyringKeyVault, TheStoreKeepsItsKeyInTheKeyringAndNoKeyFile) {
  if (!keyringStarted()) GTEST_SKIP() << "needs the keyring of tests/scripts/with_keyring.sh";
  // A new service name for each run, so an entry left by an earlier run cannot be found in its
  // place.
  const QString service = "vorazo-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString entry = QStringLiteral("secret-store-key");
  QTemporaryDir dir;
  const QString keyFile = dir.path() + "/secret.key";
  // A store without a vault seals under the key file. The text is kept to show that the key is
  // carried over and not replaced.
  const QString sealedBefore = SecretStore(keyFile).protect("from the key file");

  SecretStore store(keyFile, std::make_unique<KeyringKeyVault>(service, entry));
  EXPECT_EQ(store.unprotect(sealedBefore), "from the key file");
  const QString sealed = store.protect("session");
  EXPECT_FALSE(QFile::exists(keyFile));
  EXPECT_FALSE(lookUpInKeyring(service, entry).isEmpty()) << "secret-tool finds the key";

  // The key file no longer exists, so this store can open the text only with the key from the
  // keyring.
  SecretStore reopened(keyFile, std::make_unique<KeyringKeyVault>(service, entry));
  EXPECT_EQ(reopened.unprotect(sealed), "session");
  EXPECT_FALSE(QFile::exists(keyFile));
}

}  // namespace
