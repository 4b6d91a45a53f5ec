/*
 * Checks that a future's value is passed through, while a failure is reported with its context and
 * replaced by a default value.
 */
#include "toolkit/async/value_or_reported.h"

#include "support/captured_errors.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// The future is already finished when returned, and keeps its result or exception after the
// promise is gone.
QFuture<std::vector<int>> futureOf(bool fails) {
  QPromise<std::vector<int>> promise;
  QFuture<std::vector<int>> future = promise.future();
  promise.start();
  if (fails) {
    promise.setException(std::make_exception_ptr(std::runtime_error("worker gone")));
  } else {
    promise.addResult(std::vector<int>{1, 2, 3});
  }
  promise.finish();
  return future;
}

TEST(ValueOrReported, GivesTheValueOrReportsTheFailureAndGivesTheDefault) {
  tk::test::CapturedErrors captured;
  EXPECT_EQ(QCoro::waitFor(tk::valueOrReported(futureOf(false), QStringLiteral("laying"))), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(captured.messages.isEmpty());

  EXPECT_TRUE(QCoro::waitFor(tk::valueOrReported(futureOf(true), QStringLiteral("laying"))).empty());
  EXPECT_EQ(captured.messages, QStringList{"laying: worker gone"});

  // The conversion to a void future keeps the exception, so there is no value to give but still a
  // report. The captured list keeps growing, hence two messages.
  QCoro::waitFor(tk::valueOrReported(QFuture<void>(futureOf(true)), QStringLiteral("trimming")));
  EXPECT_EQ(captured.messages, (QStringList{"laying: worker gone", "trimming: worker gone"}));
}

}  // namespace
