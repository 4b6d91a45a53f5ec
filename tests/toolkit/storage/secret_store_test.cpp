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
  EXPECT_EQ(store.unprotect(store.protect({})), QByteArray());
  EXPECT_EQ(SecretStore(keyPath()).unprotect(sealed), plain) << "the key file is reused";
}

TEST_F(SecretStoreTest, ChangedForeignOrPlainTextsDoNotOpen) {
  SecretStore store(keyPath());
  const QString sealed = store.protect("payload");
  QString flipped = sealed;
  const qsizetype last = flipped.size() - 3;
  flipped[last] = flipped[last] == u'A' ? u'B' : u'A';
  const QString cases[] = {flipped, sealed.left(sealed.size() - 8), sealed + "!!", "{\"plain\":1}", "tk-secret:v1:"};
  for (const QString& text : cases) EXPECT_FALSE(store.unprotect(text).has_value()) << text.toStdString();
  EXPECT_FALSE(SecretStore(keyPath("other.key")).unprotect(sealed).has_value());
}

TEST_F(SecretStoreTest, TheKeyFileIsPrivateAndAWrongOneIsRefused) {
  SecretStore(keyPath()).protect("x");
  EXPECT_EQ(QFile::permissions(keyPath()), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadUser | QFileDevice::WriteUser);
  QFile::setPermissions(keyPath(), QFile::permissions(keyPath()) | QFileDevice::ReadOther);
  SecretStore(keyPath()).protect("x");
  EXPECT_FALSE(QFile::permissions(keyPath()) & QFileDevice::ReadOther) << "a looser mode is tightened";

  QFile shortKey(keyPath("short.key"));
  ASSERT_TRUE(shortKey.open(QIODevice::WriteOnly));
  shortKey.write("too short");
  shortKey.close();
  EXPECT_THROW(SecretStore(keyPath("short.key")).protect("x"), tk::SecretStoreError);

  ASSERT_TRUE(QFile::link(keyPath(), keyPath("link.key")));
  EXPECT_THROW(SecretStore(keyPath("link.key")).protect("x"), tk::SecretStoreError);
}

}  // namespace
