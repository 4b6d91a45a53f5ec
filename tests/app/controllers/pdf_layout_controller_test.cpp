/*
 * Checks how inserted blank pages are listed per file and when reloads and prepared snapshots take
 * effect. The fixture injects its own reader, which returns the rows a test has filled in, counts
 * its calls in reads and can wait on a 20 ms timer to keep a load open. A load starts in onInit or
 * reloadAsync and must be awaited before its result can be read.
 */
#include "controllers/pdf_layout_controller.h"

#include "folira/ex_pdf/ex_empty_page.h"
#include "support/run_task.h"

#include <QCoroSignal>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

ExPage blank(const QString& id, const QString& file, qint64 pageNumber, QDateTime created) {
  return {.id = id, .studySetId = "s", .filePathName = file, .pageNumber = pageNumber, .type = ExPageType::empty,
          .picturePath = std::nullopt, .width = 10, .height = 10, .creationTime = created};
}

class PdfLayoutControllerTest : public ::testing::Test {
 protected:
  // The reader uses rows, reads and slowReads, which are declared further down and so initialised
  // later; it must not be called before the fixture is complete.
  std::shared_ptr<PdfLayoutController> controller = std::make_shared<PdfLayoutController>(
      StudySet{.id = "s", .name = "s", .dir = "s"},
      [this](QString) -> QCoro::Task<std::vector<ExPage>> {
        ++reads;
        if (slowReads) {
          QTimer timer;
          timer.setSingleShot(true);
          timer.start(20);
          co_await qCoro(&timer, &QTimer::timeout);
        }
        co_return rows;
      },
      QStringLiteral("/study"));
  std::vector<ExPage> rows;
  int reads = 0;
  bool slowReads = false;
};

TEST_F(PdfLayoutControllerTest, InsertedPagesComeByPageNumberOlderFirst) {
  const QDateTime now = QDateTime::currentDateTime();
  // Page 1 goes before page 2, and of the two on page 2 the one created 5 s earlier wins, so the
  // order is first, early, late. The b.pdf row must be left out.
  rows = {blank("late", "a.pdf", 2, now), blank("first", "a.pdf", 1, now), blank("early", "a.pdf", 2, now.addSecs(-5)),
          blank("other", "b.pdf", 1, now)};
  controller->onInit();
  run([](auto c) -> QCoro::Task<void> { co_await c->loading(); }(controller));
  QStringList ids;
  for (const ExPage& page : controller->getExPageList("a.pdf")) ids << page.id;
  EXPECT_EQ(ids, (QStringList{"first", "early", "late"}));
  EXPECT_TRUE(controller->getExPageList("none.pdf").empty());
  EXPECT_TRUE(controller->getPageInfo("a.pdf").empty()) << "before the first layout";
}

TEST_F(PdfLayoutControllerTest, AReloadEmptiesThePageListsBeforeItsLoadEnds) {
  controller->onInit();
  run([](auto c) -> QCoro::Task<void> { co_await c->loading(); }(controller));
  controller->setPageInfo("a.pdf", {std::make_shared<ExEmptyPage>("x", 1, 10, 10)});
  slowReads = true;
  // The task is held, not run, so that the loop can stop once read 2 has begun and the check falls
  // inside the timer wait.
  auto reload = controller->reloadAsync();
  while (reads < 2) QCoreApplication::processEvents();
  EXPECT_TRUE(controller->getPageInfo("a.pdf").empty());
  run(std::move(reload));
  EXPECT_EQ(reads, 2);
}

TEST_F(PdfLayoutControllerTest, TheStudySetFolderStaysKnownAfterItWasAskedFor) {
  EXPECT_EQ(run(controller->directoryAsync()), "/study");
  EXPECT_EQ(run(controller->directoryAsync()), "/study");
  EXPECT_EQ(controller->directory(), "/study");
}

TEST_F(PdfLayoutControllerTest, AnInstallerSwapsInThePagesOnlyWhenRun) {
  controller->onInit();
  run([](auto c) -> QCoro::Task<void> { co_await c->loading(); }(controller));
  // Preparing only returns a callable; the new page must stay invisible until that is called.
  const auto install = run(controller->preparePageSnapshotAsync({blank("n", "a.pdf", 1, QDateTime::currentDateTime())}));
  EXPECT_TRUE(controller->getExPageList("a.pdf").empty());
  install();
  EXPECT_EQ(controller->getExPageList("a.pdf").size(), 1u);
}

}  // namespace
