#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdfium_worker.h"

#include "support/run_task.h"

#include <QCoroFuture>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

template <typename T>
QCoro::Task<T> awaited(QFuture<T> future) {
  co_return co_await future;
}

// The order in which jobs ran, written on the worker and read by the test.
class RunOrder {
 public:
  int record(int id) {
    std::lock_guard lock(_mutex);
    _order.push_back(id);
    return id;
  }
  std::vector<int> order() {
    std::lock_guard lock(_mutex);
    return _order;
  }

 private:
  std::mutex _mutex;
  std::vector<int> _order;
};

#ifdef Q_OS_LINUX
int niceness() { return getpriority(PRIO_PROCESS, gettid()); }

// A render at a new zoom shares one core with the frames that show the old
// image: the worker gives way, the UI thread keeps its own.
TEST(PdfiumWorker, RendersBelowTheUiThreadsPriority) {
  const int uiNiceness = niceness();
  if (uiNiceness > 0) GTEST_SKIP() << "the tests run below the usual priority already";
  EXPECT_GT(PdfiumWorker::instance().compute([] { return niceness(); }).result(), uiNiceness);
  EXPECT_EQ(niceness(), uiNiceness);
}
#endif

TEST(PdfiumWorker, RunsJobsOneAtATimeInSubmissionOrder) {
  RunOrder runs;
  const auto record = [&](int id) { runs.record(id); };
  auto first = PdfiumWorker::instance().compute([&] {
    record(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    record(2);
    return 1;
  });
  auto second = PdfiumWorker::instance().compute([&] {
    record(3);
    return 2;
  });
  EXPECT_EQ(tk::test::run(awaited(second)), 2);
  EXPECT_EQ(tk::test::run(awaited(first)), 1);
  EXPECT_EQ(runs.order(), (std::vector<int>{1, 2, 3}));
}

TEST(PdfiumWorker, JobErrorReachesSubmitterAsTextAndNextJobRuns) {
  auto failing = PdfiumWorker::instance().compute(
      []() -> int { throw PdfException(QStringLiteral("FPDF_LoadPage(3) failed.")); });
  try {
    tk::test::run(awaited(failing));
    FAIL() << "the job's error was not raised";
  } catch (const PdfiumJobFailure& failure) {
    EXPECT_STREQ(failure.what(), "PdfException: FPDF_LoadPage(3) failed.");
  }
  EXPECT_EQ(tk::test::run(awaited(PdfiumWorker::instance().compute([] { return 7; }))), 7);
}

// Ranked jobs queued behind a busy worker: the urgent one first, the others
// in submission order; a plain job between them stays where it was queued.
TEST(PdfiumWorker, RankedJobsRunUrgentFirstButNeverPassAPlainJob) {
  RunOrder runs;
  const auto record = [&](int id) { return runs.record(id); };
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto busy = PdfiumWorker::instance().compute([released] { released.wait(); });
  auto nearbyA = PdfiumWorker::instance().computeRanked(PdfRenderPriority::nearby, [&] { return record(1); });
  auto nearbyB = PdfiumWorker::instance().computeRanked(PdfRenderPriority::nearby, [&] { return record(2); });
  auto visible = PdfiumWorker::instance().computeRanked(PdfRenderPriority::visible, [&] { return record(3); });
  auto plain = PdfiumWorker::instance().compute([&] { return record(4); });
  auto visibleAfterPlain = PdfiumWorker::instance().computeRanked(PdfRenderPriority::visible, [&] { return record(5); });
  release.set_value();
  EXPECT_EQ(tk::test::run(awaited(visibleAfterPlain)), 5);
  for (auto* future : {&nearbyA, &nearbyB, &visible, &plain}) tk::test::run(awaited(*future));
  EXPECT_EQ(runs.order(), (std::vector<int>{3, 1, 2, 4, 5}));
}

}  // namespace
