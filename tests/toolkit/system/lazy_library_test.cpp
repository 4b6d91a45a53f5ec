/*
 * Checks that shared libraries are opened on demand: openSsl() and libzip() leave theirs unmapped
 * until called, LazyLibrary turns a symbol name into a typed function, and failures throw an error
 * naming what was not found.
 */
#include "toolkit/archive/libzip_functions.h"
#include "toolkit/crypto/open_ssl_functions.h"
#include "toolkit/system/lazy_library.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace {

using tk::LazyLibrary;

bool mapped(const char* fileName) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  // Linux lists the file behind each mapping here. If the list cannot be read the answer is false,
  // which fails the check made after the first use.
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(fileName);
}

struct OpenedOnFirstUse {
  const char* fileName;
  std::function<void()> firstUse;
};

// Each case runs in a process of its own, started anew, so that nothing
// before it has opened the library.
TEST(LazyLibraryDeathTest, ALibraryIsMappedOnlyOnceItsFirstFunctionIsWanted) {
  // The other style merely forks, and the child would inherit libraries that the test process had
  // already mapped.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const OpenedOnFirstUse cases[] = {
      {VORAZO_LIBCRYPTO_FILE_NAME, [] { tk::openSsl(); }},
      {VORAZO_LIBZIP_FILE_NAME, [] { tk::libzip(); }},
  };
  for (const OpenedOnFirstUse& library : cases) {
    SCOPED_TRACE(library.fileName);
    // The child exits with 0 only if the library was absent before the call and present after it.
    EXPECT_EXIT(
        {
          const bool before = mapped(library.fileName);
          library.firstUse();
          std::exit(!before && mapped(library.fileName) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST(LazyLibrary, ResolvesATypedFunctionThatWorks) {
  LazyLibrary library(QStringLiteral(VORAZO_LIBCRYPTO_FILE_NAME));
  const auto versionNumber = library.resolve<decltype(&::OpenSSL_version_num)>("OpenSSL_version_num");
  // The major version sits in the top four bits: 0x30000020 >> 28 gives 3.
  EXPECT_EQ(versionNumber() >> 28, unsigned(OPENSSL_VERSION_MAJOR));
}

struct Failure {
  const char* named;
  std::function<void()> attempt;
};

TEST(LazyLibrary, AMissingLibraryOrFunctionThrowsNamingIt) {
  // The first attempt fails in the constructor. In the second the library opens, and it is
  // resolve() that throws.
  const Failure cases[] = {
      {"libvorazo-no-such-library.so.1", [] { LazyLibrary(QStringLiteral("libvorazo-no-such-library.so.1")); }},
      {"vorazo_no_such_function",
       [] { LazyLibrary(QStringLiteral(VORAZO_LIBZIP_FILE_NAME)).resolve<void (*)()>("vorazo_no_such_function"); }},
  };
  for (const Failure& failure : cases) {
    try {
      failure.attempt();
      ADD_FAILURE() << "no error for " << failure.named;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(failure.named), std::string::npos) << error.what();
    }
  }
}

}  // namespace
