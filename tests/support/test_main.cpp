// Every test process gets its own configuration, cache and data folders, so
// settings and files of one test never leak into another or into the user's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv) {
  QTemporaryDir home;
  const QByteArray root = home.path().toUtf8();
  qputenv("XDG_CONFIG_HOME", root + "/config");
  qputenv("XDG_CACHE_HOME", root + "/cache");
  qputenv("XDG_DATA_HOME", root + "/data");
  qputenv("XDG_RUNTIME_DIR", root + "/runtime");
  qputenv("VORAZO_TEST_ROOT", root);
  // No test reaches a real server: without a server of its own a test's
  // requests go to a local port where nothing listens.
  qputenv("VORAZO_SERVER_BASE_URL", "http://127.0.0.1:9");
  // Nor does a test reach the user's keyring: only a keyring started for the
  // tests (tests/scripts/with_keyring.sh) is used.
  if (!qEnvironmentVariableIsSet("VORAZO_TEST_KEYRING")) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("vorazo-tests"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
