/*
 * Runs the page cache against real PDFs written to a temporary folder: sources are loaded, their
 * pages looked up, then files released and the cache closed. The fixture gives the cache an opener
 * that notes each path before opening it, so a test can see how often a source was opened. Failed
 * lookups and a load after the close end in a StateError, most of them compared by full text.
 */
#include "services/pdf_page_resource_cache.h"

#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_factory_impl.h"
#include "folira/pdfium/pdf_page.h"
#include "support/run_task.h"
#include "base/state_error.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// The first page comes with the writer, so the loop starts at 1: pages = 2 calls newPage once. The
// painter is destroyed before the writer, which finishes the document first.
void writePdf(const QString& path, int pages) {
  QPdfWriter writer(path);
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int page = 1; page < pages; ++page) writer.newPage();
}

ExPage copiedPage(const QString& id, std::optional<QString> source, std::optional<QString> map,
                  ExPageType type = ExPageType::pdf) {
  return {.id = id, .studySetId = "s", .filePathName = "doc.pdf", .pageNumber = 1, .type = type,
          .picturePath = std::move(source), .map = std::move(map), .width = 595, .height = 842};
}

class PdfPageResourceCacheTest : public ::testing::Test {
 protected:
  PdfPageResourceCacheTest() {
    writePdf(folder.filePath("two.pdf"), 2);
    // Leaves a file of zero bytes: it exists, but holds no PDF to parse.
    QFile(folder.filePath("broken.pdf")).open(QIODevice::WriteOnly);
  }

  // Gives an empty string when nothing was thrown, so a comparison with a message also proves the
  // throw. Other exception types pass through.
  std::string stateErrorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const StateError& error) {
      return error.what();
    }
    return {};
  }

  QTemporaryDir folder;
  QStringList opened;
  // Declared after folder and opened, since the opener reaches both through this.
  PdfPageResourceCache cache{[this](QString path) -> QCoro::Task<std::shared_ptr<PdfDocument>> {
    opened << path;
    PdfDocumentFactoryImpl factory;
    co_return co_await factory.openFile(path, {});
  }};
};

TEST_F(PdfPageResourceCacheTest, OpensEachSourceOnceForAllItsPages) {
  run(cache.loadAsync({copiedPage("a", "two.pdf", "1"), copiedPage("b", "two.pdf", "2")}, folder.path()));
  EXPECT_EQ(opened, QStringList{folder.filePath("two.pdf")});
  EXPECT_EQ(cache.pageFor(copiedPage("b", "two.pdf", "2"), folder.path())->pageNumber(), 2);
  EXPECT_EQ(cache.pageFor(copiedPage("e", std::nullopt, std::nullopt, ExPageType::empty), folder.path()), nullptr);
  EXPECT_EQ(cache.pageFor(copiedPage("own", "", "1"), folder.path()), nullptr) << "a copy of the document's own page";
  run(cache.disposeAsync());
}

TEST_F(PdfPageResourceCacheTest, ASourcePageThatIsNotThereIsAStateError) {
  run(cache.loadAsync({copiedPage("a", "two.pdf", "1")}, folder.path()));
  const std::string invalid = "PDF 页面资源无效：" + folder.filePath("two.pdf").toStdString() + " 页码 ";
  // With two pages in the file, 0 and -1 lie below the range and 3 just above it.
  for (const char* map : {"0", "-1", "3"}) {
    EXPECT_EQ(stateErrorOf([&] { cache.pageFor(copiedPage("a", "two.pdf", map), folder.path()); }), invalid + map);
  }
  EXPECT_EQ(stateErrorOf([&] { cache.pageFor(copiedPage("a", "two.pdf", std::nullopt), folder.path()); }), invalid + "null");
  EXPECT_NE(stateErrorOf([&] { cache.pageFor(copiedPage("a", "../two.pdf", "1"), folder.path()); }), "")
      << "a source outside the study set is never opened";
  run(cache.releaseFileAsync(folder.filePath("two.pdf")));
  EXPECT_EQ(stateErrorOf([&] { cache.pageFor(copiedPage("a", "two.pdf", "1"), folder.path()); }), invalid + "1");
  // Releasing a file that was never loaded must finish without throwing.
  run(cache.releaseFileAsync(folder.filePath("never.pdf")));
}

TEST_F(PdfPageResourceCacheTest, ALoadAfterAFailedOneStillRunsButNoneAfterTheClose) {
  EXPECT_ANY_THROW(run(cache.loadAsync({copiedPage("x", "broken.pdf", "1")}, folder.path())));
  run(cache.loadAsync({copiedPage("a", "two.pdf", "1")}, folder.path()));
  EXPECT_TRUE(cache.pageFor(copiedPage("a", "two.pdf", "1"), folder.path()));
  run(cache.disposeAsync());
  EXPECT_EQ(stateErrorOf([&] { run(cache.loadAsync({copiedPage("a", "two.pdf", "1")}, folder.path())); }),
            "PDF 页面资源缓存已关闭");
}

}  // namespace
