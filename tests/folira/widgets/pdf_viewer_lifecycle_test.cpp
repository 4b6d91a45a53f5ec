/*
 * Follows a viewer through its life: opening a file, new settings, another document, a second
 * viewer of the same file, and failures in hooks, loading or rendering. The fixture opens a three
 * page file and lets a frame pass, so the harness's counters for layouts and ready reports start
 * from a known state. Most tests then call reconfigure with changed parameters and compare those
 * counters, the image cache and the controller's state. Work that finishes later is waited for
 * with a condition; where something must not happen, the tests let the viewer settle first and
 * check afterwards.
 */
#include "folira/widgets/support/viewer_harness.h"

#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/pdfium/pdfium_worker.h"
#include "folira/pdfium/support/fake_pdf_page.h"
#include "support/captured_log.h"
#include "support/run_task.h"

#include <QLabel>
#include <QPainter>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using viewer_test::Harness;

class PdfViewerLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = viewer_test::writePdf(harness.dir, viewer_test::samePages(3));
    ASSERT_TRUE(harness.open(path, params));
    // Lets the work scheduled by opening finish, so that it does not add to the layouts the tests
    // count.
    ASSERT_TRUE(harness.nextFrame());
  }

  ::testing::AssertionResult imagesShown() {
    return tk::test::eventually([this] { return harness.controller->debugImageCacheBytes() > 0; },
                                "the images of the visible pages");
  }

  void reconfigure(PdfViewerParams changed, std::shared_ptr<PdfViewerController> controller = nullptr,
                   const QString& file = {}) {
    // Builds a new reference even for the same path, so the viewer has to recognise the document
    // as unchanged by comparing references. Without a file or controller given, the present ones
    // are kept.
    harness.viewer->reconfigure(std::make_shared<PdfDocumentRefFile>(file.isEmpty() ? path : file),
                                controller ? controller : harness.controller, harness.withCounters(std::move(changed)));
  }

  Harness harness;
  PdfViewerParams params;
  QString path;
};

TEST_F(PdfViewerLifecycleTest, RequestsWithinOneFrameGiveOneRebuild) {
  const int before = harness.layoutCalls;
  // Two direct requests and one through the controller, all before the next frame, have to share a
  // single layout.
  harness.state()._scheduleViewerUpdate();
  harness.state()._scheduleViewerUpdate();
  harness.controller->invalidate();
  ASSERT_TRUE(harness.nextFrame());
  EXPECT_EQ(harness.layoutsAtFrame, before + 1);
}

TEST_F(PdfViewerLifecycleTest, PanSwitchSchedulesAnUpdateOnlyWhenItChanges) {
  int before = harness.layoutCalls;
  // Panning is on already, so this changes nothing and must not cost a layout.
  harness.controller->setEnablePan(true);
  ASSERT_TRUE(harness.nextFrame());
  EXPECT_EQ(harness.layoutsAtFrame, before);
  harness.controller->setEnablePan(false);
  ASSERT_TRUE(harness.nextFrame());
  EXPECT_EQ(harness.layoutsAtFrame, before + 1);
  EXPECT_FALSE(harness.viewport().settings().panEnabled);
}

TEST_F(PdfViewerLifecycleTest, ControllerWithoutViewerIgnoresRefreshesAndRefusesAttachedOperations) {
  PdfViewerController detached;
  EXPECT_FALSE(detached.isReady());
  // Refreshes and switches are ignored without a viewer, point conversions answer with nothing,
  // and reading the matrix or the layout throws.
  detached.pdfDrawRefresh();
  detached.invalidate();
  detached.setEnablePan(false);
  EXPECT_FALSE(detached.globalToDocument(QPointF()));
  EXPECT_FALSE(detached.documentToGlobal(QPointF()));
  EXPECT_THROW(detached.value(), std::logic_error);
  EXPECT_THROW(detached.layout(), std::logic_error);
}

TEST_F(PdfViewerLifecycleTest, NewSettingsLayOutOrReleaseImagesOnlyWhenTheyMust) {
  // Without images in the cache, the checks that they are kept or released would say nothing.
  ASSERT_TRUE(imagesShown());
  int layouts = harness.layoutCalls;
  PdfViewerParams changed = params;
  // A cursor and a callback affect neither the placing of pages nor their pixels, so there must be
  // no layout and the images stay.
  changed.textCursor = Qt::CrossCursor;
  changed.interactionEndCallback = [](const PdfViewerInteractionEnd&) {};
  reconfigure(changed);
  EXPECT_EQ(harness.layoutCalls, layouts);
  EXPECT_GT(harness.controller->debugImageCacheBytes(), 0);

  // A margin moves the pages but leaves their pixels as they are: the layout is made again, the
  // images stay, and page 1 now starts at (20, 20).
  changed.pageMargin = 20;
  reconfigure(changed);
  EXPECT_GT(harness.layoutCalls, layouts);
  EXPECT_GT(harness.controller->debugImageCacheBytes(), 0);
  EXPECT_EQ(harness.controller->layout().pageRects[0].topLeft(), QPointF(20, 20));

  layouts = harness.layoutCalls;
  changed.invertPdfPageColors = true;
  reconfigure(changed);
  EXPECT_GT(harness.layoutCalls, layouts);
  // Inverted colours make the cached pixels wrong. The cache is read right after reconfigure,
  // before new renders can fill it again.
  EXPECT_EQ(harness.controller->debugImageCacheBytes(), 0);
  EXPECT_TRUE(imagesShown());
}

TEST_F(PdfViewerLifecycleTest, AnotherFileShowsTheLoadingBannerAndGetsReadyAgainOnPageOne) {
  // Leaves page 1 first, so that being on page 1 at the end shows that the new file reset the
  // position.
  tk::test::run(harness.controller->goToPage(3, std::nullopt, 0));
  int banners = 0;
  PdfViewerParams changed = params;
  changed.loadingBannerBuilder = [&banners](QWidget* parent, qint64, std::optional<qint64>) {
    ++banners;
    return new QLabel(QStringLiteral("loading"), parent);
  };
  const QString other = viewer_test::writePdf(harness.dir, viewer_test::samePages(5), "other.pdf");
  {
    // The busy worker keeps the file opening until the banner has been seen.
    QSemaphore opening;
    auto busy = PdfiumWorker::instance().compute([&opening] { opening.acquire(); });
    reconfigure(changed, nullptr, other);
    // EXPECT rather than ASSERT here: an early return would destroy the semaphore while the worker
    // still waits on it.
    EXPECT_FALSE(harness.controller->isReady());
    EXPECT_EQ(banners, 1);
    opening.release();
    // The worker's function refers to opening, so it has to finish before the block ends.
    busy.waitForFinished();
  }
  // The first ready call came from the fixture's own file, so the second belongs to the new one.
  ASSERT_TRUE(tk::test::eventually([this] { return harness.readyCalls == 2; }, "the other file to be ready"));
  EXPECT_EQ(harness.controller->pageCount(), 5);
  EXPECT_EQ(harness.controller->pageNumber(), 1);
  EXPECT_EQ(harness.viewer->banner(), nullptr);
}

// A source whose document is in before its load returns.
class LoadedAtOnceRef final : public PdfDocumentRef {
 public:
  explicit LoadedAtOnceRef(std::shared_ptr<PdfDocument> document) : _document(std::move(document)) {}
  // Equal only to itself, so the viewer has to treat it as a new source and load it.
  bool equals(const PdfDocumentRef& other) const override { return &other == this; }
  size_t hash() const override { return std::hash<const void*>()(this); }
  // Has nothing to wait for, so the task is already finished when the call returns.
  QCoro::Task<std::shared_ptr<PdfDocument>> loadDocument() const override { co_return _document; }

 private:
  std::shared_ptr<PdfDocument> _document;
};

TEST_F(PdfViewerLifecycleTest, ADocumentInBeforeItsLoadReturnsReportsReadyOnce) {
  const QString other = viewer_test::writePdf(harness.dir, viewer_test::samePages(2), "other.pdf");
  std::shared_ptr<PdfDocument> document = tk::test::run(std::make_shared<PdfDocumentRefFile>(other)->loadDocument());
  harness.viewer->reconfigure(std::make_shared<LoadedAtOnceRef>(std::move(document)), harness.controller,
                              harness.withCounters(params));
  // Waits for at least two calls, one of them from the fixture, so that an extra report fails the
  // exact check below instead of running into the time limit.
  ASSERT_TRUE(tk::test::eventually([this] { return harness.readyCalls >= 2; }, "the document to be ready"));
  harness.settle();  // time for a second report that must not come
  EXPECT_EQ(harness.readyCalls, 2);
  EXPECT_EQ(harness.controller->pageCount(), 2);
}

TEST_F(PdfViewerLifecycleTest, SecondViewerOfALoadedFileStartsAtItsOwnSizeAndKeepsTheOwnersMatrix) {
  Harness second;
  // The same path as the first viewer, which stays open, but another size: the second view must
  // take its size from its own widget.
  ASSERT_TRUE(second.open(path, params, QSize(500, 900)));
  EXPECT_EQ(second.controller->viewSize(), QSizeF(500, 900));
  PdfViewerController& controller = *second.controller;
  controller.setValue(controller.calcMatrixFor(controller.layout().pageRects[1].center(), 2));
  // Read back after setting, so it is the matrix the controller really holds.
  const QTransform wanted = controller.value();
  harness.settle();  // time for the first viewer to put its matrix back, which it must not
  EXPECT_EQ(controller.value(), wanted);
}

TEST_F(PdfViewerLifecycleTest, UseDocumentRunsWithTheViewersDocument) {
  // The coroutine takes the document by value, which keeps it alive for as long as the coroutine
  // runs. The lambda captures nothing, as captures live in the lambda itself and could be gone
  // when a coroutine resumes.
  const std::optional<int> pages = tk::test::run(harness.controller->useDocument(
      [](std::shared_ptr<PdfDocument> document) -> QCoro::Task<int> { co_return int(document->pages().size()); }));
  EXPECT_EQ(pages, 3);
}

TEST_F(PdfViewerLifecycleTest, TheStateKeepsTheControllerItAttachedFirst) {
  const auto other = std::make_shared<PdfViewerController>();
  // Only the controller differs here; file and settings are the same as before.
  reconfigure(params, other);
  harness.settle();  // time for the state to take the other controller, which it must not
  EXPECT_TRUE(harness.controller->isReady());
  EXPECT_FALSE(other->isReady());
}

TEST_F(PdfViewerLifecycleTest, FailingHooksAreLoggedAndTheViewerCarriesOn) {
  bool failLayout = false;
  const auto failingPainter = std::make_shared<const std::vector<PdfPagePainter>>(std::vector<PdfPagePainter>{
      [](QPainter&, const QRectF&, const PageInfo&) { throw std::runtime_error("painter failed"); }});
  PdfViewerParams changed = params;
  changed.pageUnderlayPainters = failingPainter;
  changed.pageLayoutProvider = [&failLayout](const std::vector<std::shared_ptr<PdfPage>>& pages,
                                             const PdfViewerParams& settings) {
    // Off during the first reconfigure, so the viewer has a good layout to fall back on when a
    // later one fails.
    if (failLayout) throw std::runtime_error("layout failed");
    return PdfPageLayout::layoutPages(PdfPageLayout::Pages(pages.begin(), pages.end()), settings.pageMargin);
  };
  reconfigure(changed);
  // Capturing starts before the failures are set off, so their warnings are recorded.
  tk::test::CapturedLog log;
  failLayout = true;
  harness.controller->invalidate();
  ASSERT_TRUE(harness.nextFrame());
  // Grabbing the widget paints it at once, which runs the painter that throws.
  harness.viewer->grab();
  failLayout = false;
  EXPECT_FALSE(log.warnings.isEmpty());
  // The viewer still has to answer a move after both hooks have failed.
  tk::test::run(harness.controller->goToPage(2, std::nullopt, 0));
  EXPECT_EQ(harness.controller->pageNumber(), 2);
}

TEST(PdfViewerLoadFailureTest, FileThatIsNoPdfShowsTheErrorBannerAndNoController) {
  Harness harness;
  const QString path = test_pdf::write(harness.dir.path(), "broken.pdf", "not a pdf at all");
  QString shownError;
  PdfViewerParams params;
  params.errorBannerBuilder = [&shownError](QWidget* parent, const QString& error) {
    shownError = error;
    return new QLabel(error, parent);
  };
  // The result is not checked, since this file never becomes ready; the wait below is for the
  // banner instead.
  harness.open(path, params, QSize(800, 600), 0);
  ASSERT_TRUE(tk::test::eventually([&] { return !shownError.isEmpty(); }, "the error banner"));
  EXPECT_EQ(harness.readyCalls, 0);
  EXPECT_FALSE(harness.controller->isReady());
  ASSERT_NE(harness.viewer->banner(), nullptr);
  // The banner has to cover the whole viewer.
  EXPECT_EQ(harness.viewer->banner()->geometry(), harness.viewer->rect());
}

// A page whose renders fail: the engine answers none for it.
class FailingPage : public FakePdfPage {
 public:
  using FakePdfPage::FakePdfPage;
  QCoro::Task<std::shared_ptr<PdfImage>> render(PdfPageRenderRequest) override {
    // Counted so that the test can tell that a render was really asked for.
    ++renders;
    co_return std::shared_ptr<PdfImage>();
  }
  int renders = 0;
};

TEST(PdfViewerFailingPageTest, PageWhoseRenderFailsLeavesTheViewerWorking) {
  Harness harness;
  const auto failing = std::make_shared<FailingPage>(600, 800);
  PdfViewerParams params;
  // Puts the failing page in front of the document's single page, which thereby becomes page 2.
  // With 8 points around the pages, the second starts at 8 + 800 + 8 = 816 and the document ends
  // at 816 + 800 + 8 = 1624.
  params.pageLayoutProvider = [failing](const std::vector<std::shared_ptr<PdfPage>>& pages, const PdfViewerParams&) {
    return PdfPageLayout({QRectF(8, 8, 600, 800), QRectF(8, 816, 600, 800)}, QSizeF(616, 1624),
                         {.orderedPages = PdfPageLayout::Pages{failing, pages.front()}});
  };
  ASSERT_TRUE(harness.openPages({QSizeF(600, 800)}, params));
  // Going on before the failing page was asked for an image would leave the failure untested.
  ASSERT_TRUE(tk::test::eventually([&] { return failing->renders > 0; }, "a render of the failing page"));
  harness.viewer->grab();
  tk::test::run(harness.controller->goToPage(2, std::nullopt, 0));
  EXPECT_EQ(harness.controller->pageNumber(), 2);
  // The failing page yields no image, so bytes in the cache have to come from the real page.
  EXPECT_TRUE(tk::test::eventually([&] { return harness.controller->debugImageCacheBytes() > 0; },
                                   "the images of page 2"));
}

}  // namespace
