/*
 * Checks that dropped files are imported one at a time, that a repeated drop is ignored and that a
 * failure does not stop the queue. The fixture gives the queue an import coroutine that waits at a
 * gate per path, a notice callback and a clock moved by hand. A test drops paths, opens gates with
 * `finish` and follows the progress in `started`, `finished` and `notices`.
 */
#include "services/import/external_pdf_import_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>

#include <map>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

class ExternalPdfImportQueueTest : public ::testing::Test {
 protected:
  // Each import waits until the test finishes it; "bad" paths then fail.
  std::shared_ptr<ExternalPdfImportQueue> queue = ExternalPdfImportQueue::create(
      [this](ExternalPdfOpenRequest request) -> QCoro::Task<> {
        started << request.path;
        auto& gate = gates[request.path];
        gate = std::make_shared<QPromise<void>>();
        gate->start();
        // Kept as a local, so the future lives in the coroutine's frame for the whole wait.
        const auto waiting = gate->future();
        co_await waiting;
        if (request.path.startsWith("bad")) throw std::runtime_error("文件已损坏");
        finished << request.path;
      },
      [this](const QString& text) { notices << text; }, [this] { return now; });

  void finish(const QString& path) {
    gates.at(path)->finish();
    // The waiting import is resumed through the event loop, so the events have to be processed
    // before the test can see its effects.
    QCoreApplication::processEvents();
  }

  bool drop(const QString& path) { return queue->_enqueue({path, path}); }

  // The queue's imports refer to this fixture: let them all end with it.
  void TearDown() override {
    // Opening one gate may start the next import and add a gate, so this repeats until the queue
    // is idle. Inserting into a `std::map` leaves the running iteration valid.
    while (queue->isDraining())
      for (auto& [path, gate] : gates)
        if (!gate->future().isFinished()) finish(path);
  }

  std::chrono::microseconds now{1'000'000'000};
  std::map<QString, std::shared_ptr<QPromise<void>>> gates;
  QStringList started;
  QStringList finished;
  QStringList notices;
};

TEST_F(ExternalPdfImportQueueTest, DocumentsAreImportedOneAfterTheOtherInDropOrder) {
  for (const char* path : {"a.pdf", "b.pdf", "c.pdf"}) EXPECT_TRUE(drop(path));
  EXPECT_EQ(started, QStringList{"a.pdf"});
  // The import under way is not counted as pending: three drops leave two.
  EXPECT_EQ(queue->pendingCount(), 2u);
  finish("a.pdf");
  EXPECT_EQ(started, (QStringList{"a.pdf", "b.pdf"}));
  finish("b.pdf");
  finish("c.pdf");
  EXPECT_EQ(finished, (QStringList{"a.pdf", "b.pdf", "c.pdf"}));
  EXPECT_FALSE(queue->isDraining());
}

TEST_F(ExternalPdfImportQueueTest, TheSamePathWithinTwoSecondsIsTheSameDrop) {
  EXPECT_TRUE(drop("a.pdf"));
  // One microsecond short of two seconds, so the same path is still taken as a repeat.
  now += 1'999'999us;
  EXPECT_FALSE(drop("a.pdf"));
  EXPECT_TRUE(drop("b.pdf"));
  // Accepted though "a.pdf" was first dropped less than two seconds ago: a repeat is measured
  // against the latest accepted drop, which is now "b.pdf".
  EXPECT_TRUE(drop("a.pdf"));
  now += 2s;
  EXPECT_TRUE(drop("b.pdf"));
  EXPECT_FALSE(drop("b.pdf"));
  // The first "a.pdf" is being imported; "b.pdf", "a.pdf" and "b.pdf" wait behind it.
  EXPECT_EQ(queue->pendingCount(), 3u);
}

TEST_F(ExternalPdfImportQueueTest, AFailedImportIsToldAndTheQueueGoesOn) {
  drop("bad.pdf");
  drop("good.pdf");
  finish("bad.pdf");
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith("导入外部文件失败：")) << notices[0].toStdString();
  EXPECT_TRUE(notices[0].contains("文件已损坏"));
  EXPECT_EQ(started, (QStringList{"bad.pdf", "good.pdf"}));
  finish("good.pdf");
  EXPECT_EQ(finished, QStringList{"good.pdf"});
  EXPECT_FALSE(queue->isDraining());
  // A queue that has run empty must start again on the next drop.
  drop("later.pdf");
  EXPECT_EQ(started.back(), "later.pdf");
}

}  // namespace
