/*
 * Checks where reported errors go: to a replacement handler, to the Qt log as a warning once that
 * handler is gone, or to the log along with the handler's own exception if it throws. The fixture
 * collects warnings in a list and puts the former message handler back after each test.
 */
#include "toolkit/async/error_router.h"

#include "support/captured_errors.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Lives outside the fixture because a Qt message handler is a plain function pointer and can't
// capture anything. It outlasts each test, so SetUp clears it.
QStringList warnings;

void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) warnings << message;
}

class ErrorRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    warnings.clear();
    _previousLogger = qInstallMessageHandler(collectWarning);
  }
  void TearDown() override { qInstallMessageHandler(_previousLogger); }

 private:
  QtMessageHandler _previousLogger = nullptr;
};

std::exception_ptr failure(const char* what) { return std::make_exception_ptr(std::runtime_error(what)); }

TEST_F(ErrorRouterTest, ReplacedHandlerGetsErrorsAndRestoringItLogsAgain) {
  {
    // The end of this scope restores the former handler, which is why the second report is logged.
    tk::test::CapturedErrors captured;
    tk::ErrorRouter::report(failure("disk full"), "saving");
    EXPECT_EQ(captured.messages, QStringList{"saving: disk full"});
  }
  EXPECT_TRUE(warnings.isEmpty());
  tk::ErrorRouter::report(failure("disk full"), "saving");
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings.front().contains("saving")) << warnings.front().toStdString();
  EXPECT_TRUE(warnings.front().contains("disk full"));
}

TEST_F(ErrorRouterTest, FailingHandlerDoesNotEscapeAndBothErrorsAreLogged) {
  const auto previous = tk::ErrorRouter::setHandler([](std::exception_ptr, const QString&) {
    throw std::logic_error("handler broke");
  });
  EXPECT_NO_THROW(tk::ErrorRouter::report(failure("disk full"), "saving"));
  // Restored ahead of the checks, so a failed ASSERT can't leave the throwing handler to later
  // tests.
  tk::ErrorRouter::setHandler(previous);
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings.front().contains("handler broke"));
  EXPECT_TRUE(warnings.front().contains("disk full"));
}

TEST(ErrorRouter, DescribesStandardAndOtherExceptions) {
  EXPECT_EQ(tk::ErrorRouter::describe(failure("bad row")), "bad row");
  EXPECT_EQ(tk::ErrorRouter::describe(std::make_exception_ptr(7)), "an exception that is not a std::exception");
  EXPECT_EQ(tk::ErrorRouter::describe(nullptr), "no error");
}

}  // namespace
