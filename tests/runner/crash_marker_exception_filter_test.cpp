#include "runner/crash_marker_exception_filter.h"

#include "toolkit/json/json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>

namespace {

// The child of a death test runs the test again from the start; the marker
// path reaches it through the environment so both sides agree on it.
QString markerPathFromEnvironment() { return qEnvironmentVariable("VORAZO_TEST_MARKER_PATH"); }

[[noreturn]] void crashWithNullWrite() {
  CrashMarkerExceptionFilter::configure(markerPathFromEnvironment());
  *static_cast<volatile int*>(nullptr) = 1;
  std::abort();
}

// The sanitizers install their own fault handler first; ours passes the
// fault on to it, and it reports the fault and exits instead of the signal.
bool diedOfTheFault(int status) {
#ifdef VORAZO_SANITIZE
  return ::testing::ExitedWithCode(1)(status);
#else
  return ::testing::KilledBySignal(SIGSEGV)(status);
#endif
}

class CrashMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (markerPathFromEnvironment().isEmpty()) qputenv("VORAZO_TEST_MARKER_PATH", _dir.filePath("marker.json").toUtf8());
  }
  void TearDown() override {
    if (_dir.isValid() && markerPathFromEnvironment().startsWith(_dir.path())) qunsetenv("VORAZO_TEST_MARKER_PATH");
  }

  static QByteArray readMarker() {
    QFile file(markerPathFromEnvironment());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir _dir;
};

TEST_F(CrashMarkerTest, ACrashWritesOneLineWithTheKeysInOrder) {
  QFile old(markerPathFromEnvironment());
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write(QByteArray(5000, 'o'));
  old.close();

  EXPECT_EXIT(crashWithNullWrite(), diedOfTheFault, "");

  const QByteArray text = readMarker();
  ASSERT_FALSE(text.isEmpty());
  EXPECT_FALSE(text.contains('\n'));
  const tk::Json marker = tk::json::parse(std::string_view(text.constData(), std::size_t(text.size())));
  std::vector<std::string> keys;
  for (const auto& item : marker.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "code", "address", "module", "moduleOffset", "occurredAtUtc"}));
  EXPECT_EQ(marker["type"], "windows_unhandled_exception");
  EXPECT_EQ(marker["code"], "0xb");
  EXPECT_EQ(marker["module"], "runner_tests");
  const QRegularExpression hex("^0x[0-9a-f]+$");
  EXPECT_TRUE(hex.match(tk::json::textAt(marker, "address")).hasMatch());
  EXPECT_TRUE(hex.match(tk::json::textAt(marker, "moduleOffset")).hasMatch());
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                  .match(tk::json::textAt(marker, "occurredAtUtc"))
                  .hasMatch());
}

// A handler installed before ours still runs after the marker is written.
TEST_F(CrashMarkerTest, AnEarlierHandlerStillRuns) {
  const auto crashAfterEarlierHandler = [] {
    std::signal(SIGABRT, [](int) {
      const char note[] = "earlier handler ran\n";
      (void)!write(2, note, sizeof(note) - 1);
    });
    CrashMarkerExceptionFilter::configure(markerPathFromEnvironment());
    std::abort();
  };
  EXPECT_DEATH(crashAfterEarlierHandler(), "earlier handler ran");
  EXPECT_TRUE(readMarker().contains("\"code\":\"0x6\""));
}

TEST_F(CrashMarkerTest, AnEmptyPathWritesNothing) {
  const auto crashUnconfigured = [] {
    CrashMarkerExceptionFilter::configure(markerPathFromEnvironment());
    CrashMarkerExceptionFilter::configure(QString());
    *static_cast<volatile int*>(nullptr) = 1;
  };
  EXPECT_EXIT(crashUnconfigured(), diedOfTheFault, "");
  EXPECT_TRUE(readMarker().isEmpty());
}

}  // namespace
