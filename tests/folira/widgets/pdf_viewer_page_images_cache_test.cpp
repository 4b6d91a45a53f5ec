#include "folira/drawpath/draw_path_info.h"

#include "folira/widgets/support/page_images_fixture.h"

#include <algorithm>
#include <set>

namespace {

class PdfViewerPageImagesCache : public PageImagesFixture {};

// The view shows pages 1 and 2; page 3 lies within the cache extent.
TEST_F(PdfViewerPageImagesCache, ZoomStepsRenderEachPageOnce50MsAfterTheLastStep) {
  usePages(10);
  host.viewerParams.pageRenderScaleProvider = [this](const PageInfo&, PdfViewerController&, double) {
    return std::optional<double>(host.zoom);
  };
  paint();
  ASSERT_TRUE(settleUntil([&] { return totalRenders() == 3; }));
  EXPECT_EQ(std::vector<int>({rendersOf(1), rendersOf(2), rendersOf(3), rendersOf(4)}),
            std::vector<int>({1, 1, 1, 0}));
  // Without timers the steps stay closer together than the delay, however
  // slowly the machine runs.
  for (int step = 1; step <= 5; ++step) {
    host.zoom = 1 + step * 0.1;
    paint();
    runPostedFor(10);
  }
  runPostedFor(25);
  EXPECT_EQ(totalRenders(), 3) << "rendered before the zoom came to rest";
  ASSERT_TRUE(settleUntil([&] { return totalRenders() == 6; }));
  settle(60);  // time for more renders that must not come
  for (int pageNumber : {1, 2, 3}) {
    EXPECT_EQ(rendersOf(pageNumber), 2) << pageNumber;
    EXPECT_EQ(pdfPages[size_t(pageNumber - 1)]->requests.back().fullWidth, 600 * 1.5);
  }
  // Steps that leave the render scale as it is ask for nothing.
  host.viewerParams.pageRenderScaleProvider = {};
  host.viewerParams.baseRenderScale = 1.5;
  paint();
  settle(60);  // longer than the delay of a render that must not come
  EXPECT_EQ(totalRenders(), 6);
}

// Repaints that ask for the same new scale (an ink refresh, an animation)
// must not keep putting the render off.
TEST_F(PdfViewerPageImagesCache, RepaintsAtTheSameScaleDoNotPostponeTheRerender) {
  usePages(1);
  paint();
  ASSERT_TRUE(settleUntil([&] { return rendersOf(1) == 1; }));
  host.viewerParams.baseRenderScale = 2;
  // Painting all along: a repaint that put the render off would keep it
  // from ever coming.
  EXPECT_TRUE(settleUntil(
      [&] {
        paint();
        return rendersOf(1) == 2;
      },
      "the render at the new scale"));
  EXPECT_EQ(rendersOf(1), 2);
}

TEST_F(PdfViewerPageImagesCache, PagesOnScreenRenderBeforePagesNearIt) {
  usePages(10);
  showPage(3);
  paint();
  ASSERT_TRUE(settleUntil([&] { return renderLog.size() >= 5; }));
  ASSERT_EQ(renderLog.size(), 5u);  // pages 1 to 5 meet the cache extent
  EXPECT_EQ(std::set<int>(renderLog.begin(), renderLog.begin() + 2), std::set<int>({3, 4}));
}

TEST_F(PdfViewerPageImagesCache, WorkForAPageThatLeftTheExtentNeverReachesTheEngine) {
  usePages(10);
  const auto gate = holdRendersOf(1);
  paint();
  ASSERT_TRUE(settleUntil([&] { return !renderLog.empty(); }));
  ASSERT_EQ(renderLog, std::vector<int>({1}));  // page 1 holds the queue; 2 and 3 wait
  showPage(9);
  paint();
  gate->open();
  EXPECT_TRUE(settleUntil([&] { return images()._debugImageCacheBytes() == 4 * kPageBytes; }));
  EXPECT_EQ(pdfPages[0]->cancelledRenders, 1) << "the running render was not called off";
  EXPECT_EQ(rendersOf(2), 0);
  EXPECT_EQ(rendersOf(3), 0);
  EXPECT_EQ(images()._debugImageCacheBytes(), 4 * kPageBytes);  // pages 7 to 10
}

TEST_F(PdfViewerPageImagesCache, APageBackInTheExtentWhileItsCancelledRenderRunsIsRenderedAgain) {
  usePages(10);
  const auto gate = holdRendersOf(1);
  paint();
  ASSERT_TRUE(settleUntil([&] { return rendersOf(1) == 1; }));
  showPage(9);
  paint();
  showPage(1);
  paint();
  gate->open();
  EXPECT_TRUE(settleUntil([&] { return rendersOf(1) == 2; }));
  EXPECT_EQ(paint().pixelColor(100, 100), pdfPages[0]->color);
}

TEST_F(PdfViewerPageImagesCache, WorkForAReplacedScaleNeverReachesTheEngine) {
  usePages(2);
  host.visible = QRectF(0, 0, 616, 500);  // page 1 only; page 2 in the extent
  const auto gate = holdRendersOf(1);
  paint();
  ASSERT_TRUE(settleUntil([&] { return !renderLog.empty(); }));
  ASSERT_EQ(renderLog, std::vector<int>({1}));
  host.viewerParams.baseRenderScale = 2;
  paint();  // page 2 has no image yet: its waiting work is replaced at once
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return !pdfPages[1]->requests.empty(); }));
  EXPECT_EQ(pdfPages[1]->requests.size(), 1u);
  EXPECT_EQ(pdfPages[1]->requests.back().fullWidth, 1200);
}

TEST_F(PdfViewerPageImagesCache, ScrollingThreeHundredPagesStaysWithinTheBudget) {
  usePages(300);
  host.viewerParams.maxImageBytesCached = 20 * kPageBytes;
  qint64 largest = 0;
  for (double top = 0; top < 300 * 808; top += 450) {
    host.visible.moveTop(top);
    host.currentPage = int(top / 808) + 1;
    paint();
    // Renders keep up with the scrolling: no page leaves the extent unrendered.
    const int lastShown = std::min(300, int((top + 900) / 808) + 1);
    ASSERT_TRUE(settleUntil([&] { return rendersOf(host.currentPage.value()) > 0 && rendersOf(lastShown) > 0; }))
        << top;
    largest = std::max(largest, images()._debugImageCacheBytes());
  }
  // The limit binds only pages outside the cache extent, which holds at
  // most 5 pages here.
  EXPECT_LE(largest, host.viewerParams.maxImageBytesCached + 5 * kPageBytes);
  EXPECT_EQ(totalRenders(), 300);
  host.mounted = false;
  showPage(1);
  EXPECT_EQ(paint().pixelColor(100, 100), QColor(Qt::white));
}

TEST_F(PdfViewerPageImagesCache, EvictionReleasesExactlyTheFartherPageWhenWithinTheLimit) {
  usePages(12);
  paint();
  ASSERT_TRUE(settleUntil([&] { return images()._debugImageCacheBytes() == 3 * kPageBytes; }));
  showPage(6);
  paint();
  ASSERT_TRUE(settleUntil([&] { return images()._debugImageCacheBytes() == 7 * kPageBytes; }));
  // Leaving pages 1 to 3 released page 1, the farthest, only.
  ASSERT_EQ(images()._debugImageCacheBytes(), 7 * kPageBytes);
  showPage(11);
  paint();  // pages 2 to 8 are outside now: page 2 goes
  settle();
  host.mounted = false;
  for (const auto& [pageNumber, color] : std::vector<std::pair<int, QColor>>{
           {1, Qt::white}, {2, Qt::white}, {3, pdfPages[0]->color}, {8, pdfPages[0]->color}}) {
    showPage(pageNumber);
    EXPECT_EQ(paint().pixelColor(100, 100), color) << pageNumber;
  }
}

TEST_F(PdfViewerPageImagesCache, EveryCachedPageInsideTheExtentStays) {
  usePages(3);
  host.viewerParams.maxImageBytesCached = 1;
  paint();
  ASSERT_TRUE(settleUntil([&] { return images()._debugImageCacheBytes() == 3 * kPageBytes; }));
  paint();
  EXPECT_EQ(images()._debugImageCacheBytes(), 3 * kPageBytes);
}

TEST_F(PdfViewerPageImagesCache, AFailedRenderLeavesItsPageWhiteAndTheOthersRender) {
  usePages(2);
  pdfPages[0]->fails = true;
  paint();
  ASSERT_TRUE(settleUntil([&] { return rendersOf(1) > 0 && images()._debugImageCacheBytes() == kPageBytes; }));
  const QImage view = paint();
  EXPECT_EQ(view.pixelColor(100, 100), QColor(Qt::white));
  EXPECT_EQ(view.pixelColor(100, 850), pdfPages[1]->color);
  EXPECT_EQ(images()._debugImageCacheBytes(), kPageBytes);
}

TEST_F(PdfViewerPageImagesCache, TogglingInversionRendersAgainAtOnceInverted) {
  usePages(1);
  paint();
  ASSERT_TRUE(settleUntil([&] { return images()._debugImageCacheBytes() == kPageBytes; }));
  host.viewerParams.invertPdfPageColors = true;
  images()._releaseAllImages();
  paint();
  // No timer runs meanwhile, so the delay of a re-render cannot pass.
  EXPECT_TRUE(runPostedUntil([&] { return images()._debugImageCacheBytes() == kPageBytes; }, "the inverted render"));
  EXPECT_EQ(rendersOf(1), 2);
  EXPECT_EQ(paint().pixelColor(100, 100), QColor(55, 215, 215));
}

// Page 1 of 600 x 800 points with the given margins, in a column of its own.
PdfPageLayout marginLayout(int left, int top) {
  return PdfPageLayout({QRectF(8, 8, 600 + left, 800 + top)}, QSizeF(616 + left, 816 + top),
                       {.kuotuBottom = {0}, .kuotuLeft = left, .kuotuTop = {top}});
}

TEST_F(PdfViewerPageImagesCache, MarginChangesRecomposeFromTheKeptPlainRender) {
  usePages(1);
  struct Step {
    int left;
    int top;
    int renders;
    qint64 bytes;
  };
  const std::vector<Step> steps{
      {0, 0, 1, kPageBytes},                                 // no margins: no plain render kept
      {20, 0, 2, 620 * 800 * 4 + kPageBytes},                // a margin needs the plain render once
      {30, 10, 2, 630 * 810 * 4 + kPageBytes},               // composed again without a render
      {0, 0, 2, kPageBytes},                                 // the plain render is the page image again
  };
  for (const Step& step : steps) {
    host.pageLayout = marginLayout(step.left, step.top);
    images()._releaseAllDrawObjectImage();
    const int updates = host.viewerUpdates;
    paint();
    ASSERT_TRUE(settleUntil([&] { return host.viewerUpdates > updates; }));
    EXPECT_EQ(rendersOf(1), step.renders) << step.left;
    EXPECT_EQ(images()._debugImageCacheBytes(), step.bytes) << step.left;
  }
  const QImage view = paint();
  EXPECT_EQ(view.pixelColor(100, 100), pdfPages[0]->color);
}

TEST_F(PdfViewerPageImagesCache, FinishedRendersLetGoOfTheirTokens) {
  usePages(1);
  host.viewerParams.pageRenderScaleProvider = [this](const PageInfo&, PdfViewerController&, double) {
    return std::optional<double>(host.zoom);
  };
  for (int step = 0; step < 20; ++step) {
    host.zoom = 1 + step * 0.05;
    paint();
    ASSERT_TRUE(settleUntil([&] { return rendersOf(1) == step + 1; })) << step;
  }
  EXPECT_EQ(rendersOf(1), 20);
  EXPECT_EQ(pdfPages[0]->heldTokens(), 0u);
}

TEST_F(PdfViewerPageImagesCache, ReleasingPartialImagesDropsTheirBytesAtOnce) {
  usePages(1);
  host.zoom = 4;
  host.visible = QRectF(8, 8, 154, 225);
  paint();
  ASSERT_TRUE(settleUntil([&] { return images()._debugImageCacheBytes() > kPageBytes; }));
  const qint64 withPartial = images()._debugImageCacheBytes();
  ASSERT_EQ(withPartial, kPageBytes + 154 * 4 * 225 * 4 * 4);
  images()._releaseAllPartialImages();
  EXPECT_EQ(images()._debugImageCacheBytes(), kPageBytes);
  EXPECT_FALSE(host.frameCallbacks.empty()) << "the partial image was not kept for one more frame";
}

TEST_F(PdfViewerPageImagesCache, OnePartialRenderFollows300MsAfterTheViewRests) {
  usePages(3);
  host.viewerParams.baseRenderScale = 200.0 / 72.0;
  host.zoom = 4;
  host.visible = QRectF(0, 0, 154, 225);
  const auto partialRequests = [&] {
    return std::count_if(pdfPages[0]->requests.begin(), pdfPages[0]->requests.end(),
                         [](const PdfPageRenderRequest& request) { return request.width != int(request.fullWidth); });
  };
  // Without timers the steps stay closer together than the delay, however
  // slowly the machine runs.
  for (int step = 0; step < 5; ++step) {
    host.visible.moveLeft(step * 2);
    paint();
    runPostedFor(60);
  }
  EXPECT_EQ(partialRequests(), 0);
  runPostedFor(200);
  EXPECT_EQ(partialRequests(), 0);
  ASSERT_TRUE(settleUntil([&] { return partialRequests() > 0; }));
  settle(100);  // time for a second partial render that must not come
  ASSERT_EQ(partialRequests(), 1);
  const PdfPageRenderRequest& partial = pdfPages[0]->requests.back();
  // The visible part (8, 8) to (154 + 8, 225) of the page at 4 pixels a point.
  EXPECT_EQ(partial.width, int((162 - 8) * 4.0));
  EXPECT_EQ(partial.height, int((225 - 8) * 4.0));
  EXPECT_EQ(partial.x, 0);
}

// Zoom 4 over the top left of page 1, its page image made, its partial
// image on the way.
class PdfViewerPartialImagesZoomed : public PdfViewerPageImagesCache {
 protected:
  void SetUp() override {
    PdfViewerPageImagesCache::SetUp();
    usePages(3);
    host.zoom = 4;
    host.visible = QRectF(8, 8, 154, 225);
    paint();
    ASSERT_TRUE(settleUntil([&] { return rendersOf(1) == 1; }));
  }

  static constexpr qint64 kPartialBytes = 616 * 900 * 4;
};

TEST_F(PdfViewerPartialImagesZoomed, ARenderThatReturnsAfterAPanCommitsNothing) {
  const auto gate = holdRendersOf(1);
  ASSERT_TRUE(settleUntil([&] { return rendersOf(1) == 2; }));  // the partial render waits at the gate
  host.visible.moveLeft(20);
  paint();  // replaces the request whose render is running
  gate->open();
  runPostedFor(20);  // the old render returns; the new one waits for its timer
  EXPECT_EQ(images()._debugImageCacheBytes(), kPageBytes);
  ASSERT_TRUE(settleUntil([&] { return images()._debugImageCacheBytes() > kPageBytes; }));
  EXPECT_EQ(rendersOf(1), 3);
}

TEST_F(PdfViewerPartialImagesZoomed, APageScrolledOutOfViewLosesItsPartialImage) {
  ASSERT_TRUE(settleUntil([&] { return images()._debugImageCacheBytes() == kPageBytes + kPartialBytes; }));
  host.visible.moveTop(812);  // between pages 1 and 2: page 1 stays inside the cache extent
  paint();
  EXPECT_EQ(images()._debugImageCacheBytes(), kPageBytes);
}

TEST_F(PdfViewerPageImagesCache, NoPartialImageAtOrBelowTheRenderScale) {
  usePages(1);
  host.viewerParams.baseRenderScale = 200.0 / 72.0;
  host.dpr = 1.5;
  paint();
  ASSERT_TRUE(settleUntil([&] { return rendersOf(1) > 0; }));
  settle(350);  // longer than the delay of a partial render that must not come
  EXPECT_EQ(rendersOf(1), 1);
}

TEST_F(PdfViewerPageImagesCache, RegionsInTheMarginAreBlankOfTheirPixelSize) {
  usePages(1);
  for (bool invert : {false, true}) {
    const std::optional<QImage> image =
        QCoro::waitFor(images()._renderImage(1, QRectF(-50, 0, 40, 100), true, 2, {}, invert));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(80, 200));
    EXPECT_EQ(image->pixelColor(10, 10), invert ? QColor(Qt::black) : QColor(Qt::white));
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
  }
  EXPECT_EQ(rendersOf(1), 0);
  EXPECT_FALSE(QCoro::waitFor(images()._renderImage(1, QRectF(0, 0, 0.4, 100), false, 2)));
  EXPECT_FALSE(QCoro::waitFor(images()._renderImage(7, QRectF(0, 0, 40, 100), false, 2)));
}

TEST_F(PdfViewerPageImagesCache, RegionRendersWithDrawObjectsShowStrokesOverThePage) {
  usePages(1);
  const std::vector<DrawPoint> points{{10, 50, 1}, {190, 50, 1}};
  const auto stroke = std::make_shared<DrawPathInfo>(DrawPathInfo::Fields{
      .id = "s", .color = Qt::blue, .points = StrokePointList::fromDrawPoints(points), .width = 10});
  host.viewerParams.pageDrawObjectProvider = [&](const PageInfo&) {
    return std::vector<std::shared_ptr<CanvasDrawObjectInfo>>{stroke};
  };
  for (bool includeDrawObjects : {true, false}) {
    const std::optional<QImage> image =
        QCoro::waitFor(images()._renderImage(1, QRectF(0, 0, 200, 100), includeDrawObjects, 2));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(400, 200));
    EXPECT_EQ(image->pixelColor(200, 100), includeDrawObjects ? QColor(Qt::blue) : pdfPages[0]->color);
    EXPECT_EQ(image->pixelColor(200, 20), pdfPages[0]->color);
  }
}

TEST_F(PdfViewerPageImagesCache, DestroyingCancelsWhatIsStillRunning) {
  usePages(1);
  const auto gate = holdRendersOf(1);
  paint();
  ASSERT_TRUE(settleUntil([&] { return rendersOf(1) == 1; }));
  destroyImages();
  gate->open();
  EXPECT_TRUE(settleUntil([&] { return pdfPages[0]->cancelledRenders > 0; }));
  EXPECT_EQ(pdfPages[0]->cancelledRenders, 1);
}

}  // namespace
