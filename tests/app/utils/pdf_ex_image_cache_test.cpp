/*
 * Feeds the image cache from a fake decoder and checks which size it decodes, when it decodes
 * again and which pictures it lets go. Tests say what an owner shows, then run the event loop
 * until the cache reaches the expected state, as results and trims arrive through events. Owners
 * are told apart by address alone, which is why two plain ints can stand for them.
 */
#include "utils/pdf_ex_image_cache.h"

#include "support/captured_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Pictures of a given source size decoded at the requested size (never
// larger than the source), recording every request.
class FakePictures {
 public:
  PdfExImageCache::Decoder decoder() {
    return [this](const QString& path, std::optional<QSize> requested) {
      std::lock_guard lock(_mutex);
      requests.emplace_back(path, requested);
      // The request is recorded before this null image is returned, which the cache has to treat
      // as a failed load.
      if (path.startsWith("bad")) return QImage();
      const QSize source = sourceSize;
      // boundedTo limits each side by itself: 1280 × 1024 asked of a 1000 × 800 source gives 1000
      // × 800. Without a requested size the source size is used.
      QSize size = requested ? requested->boundedTo(source) : source;
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::red);
      return image;
    };
  }

  QSize sourceSize{4000, 4000};
  std::vector<std::pair<QString, std::optional<QSize>>> requests;

 private:
  std::mutex _mutex;
};

bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asked once more after the loop, so a state reached in the last round of events still counts
  // despite the timeout.
  return done();
}

class PdfExImageCacheTest : public ::testing::Test {
 protected:
  void show(const void* owner, const QString& path, QSizeF size) { cache.updateVisibleImages(owner, {{path, size}}, {}); }
  // Both halves are needed: a path whose load failed is not loading either, but has no decoded
  // size.
  bool loaded(const QString& path) {
    return waitFor([&] { return !cache.isLoading(path) && cache.decodedSize(path); });
  }

  // Has to stand above the cache, whose decoder keeps a pointer to it; members are destroyed in
  // reverse order, so the cache goes first.
  FakePictures pictures;
  PdfExImageCache cache{pictures.decoder()};
  int ownerA = 0;
  int ownerB = 0;
};

TEST(PdfExImageCacheSizeTest, QuantisesTheLongestSideUpToAMultipleOf64) {
  EXPECT_EQ(PdfExImageCache::quantizeSize({100, 50}), QSize(128, 64));
  EXPECT_EQ(PdfExImageCache::quantizeSize({128, 64}), QSize(128, 64));
  // 70 goes up to 128, and 30 × 128 / 70 = 54.86 rounds to 55.
  EXPECT_EQ(PdfExImageCache::quantizeSize({30, 70}), QSize(55, 128)) << "aspect kept";
  // One pixel of shortfall is tolerated, two are not.
  EXPECT_FALSE(PdfExImageCache::isSizeBelow({100, 100}, {101, 101}));
  EXPECT_TRUE(PdfExImageCache::isSizeBelow({100, 100}, {102, 100}));
}

TEST_F(PdfExImageCacheTest, DecodesForTheLargestSizeAnyOwnerShows) {
  show(&ownerA, "p", {256, 128});
  cache.updateVisibleImages(&ownerB, {{"p", {128, 320}}}, {});
  ASSERT_TRUE(loaded("p"));
  // The wanted size takes the larger of each side, 256 × 320. A decode for the first owner's 256 ×
  // 128 may be what ended the wait above, so the second one is waited for too.
  waitFor([&] { return cache.decodedSize("p") == QSize(256, 320); });
  EXPECT_EQ(cache.decodedSize("p"), QSize(256, 320));
}

TEST_F(PdfExImageCacheTest, ASmallSourceIsRememberedAndNotDecodedAgain) {
  pictures.sourceSize = {1000, 800};
  show(&ownerA, "p", {1280, 1024});
  ASSERT_TRUE(loaded("p"));
  EXPECT_EQ(cache.decodedSize("p"), QSize(1000, 800));
  QCoreApplication::processEvents();
  // The picture is smaller than the 1280 × 1024 shown. Unless the cache remembers that the source
  // has no more to give, this call would start another decode.
  cache.getImage("p", true);
  EXPECT_FALSE(cache.isLoading("p"));
  EXPECT_EQ(pictures.requests.size(), 1u);
}

TEST_F(PdfExImageCacheTest, GrowingBeyondOnePixelDecodesAgainAtOnce) {
  show(&ownerA, "p", {640, 640});
  ASSERT_TRUE(loaded("p"));
  show(&ownerA, "p", {704, 704});
  // A decode that finishes before its await resumes without suspending, so
  // it may already be done here; either way no event had to run first.
  EXPECT_TRUE(cache.isLoading("p") || cache.decodedSize("p") == QSize(704, 704))
      << "a zoom-in re-decodes without waiting";
  ASSERT_TRUE(waitFor([&] { return cache.decodedSize("p") == QSize(704, 704); }));
}

TEST_F(PdfExImageCacheTest, ShrinkingWaitsUntilTheSizesSettled) {
  show(&ownerA, "p", {1024, 1024});
  ASSERT_TRUE(loaded("p"));
  show(&ownerA, "p", {256, 256});
  QCoreApplication::processEvents();
  // One round of events must not shrink it yet; the smaller decode comes only later, within the 3
  // seconds below.
  EXPECT_EQ(cache.decodedSize("p"), QSize(1024, 1024));
  ASSERT_TRUE(waitFor([&] { return cache.decodedSize("p") == QSize(256, 256); }, 3000));
}

TEST_F(PdfExImageCacheTest, ShownImagesStayOverBudgetAndHiddenOnesGoFirst) {
  // 4096 × 4096 × 4 bytes is the whole budget.
  show(&ownerA, "a", {4096, 4096});
  ASSERT_TRUE(loaded("a"));
  show(&ownerB, "b", {4096, 4096});
  ASSERT_TRUE(loaded("b"));
  // The source limits each picture to 4000 × 4000, which is 64,000,000 bytes: one fits the budget
  // of 67,108,864, two do not. Being shown outranks the budget.
  EXPECT_EQ(cache.imageCount(), 2) << "both are shown";
  EXPECT_GT(cache.debugEstimatedBytes(), PdfExImageCache::maxBytes);

  cache.clearVisiblePaths(&ownerA);
  ASSERT_TRUE(waitFor([&] { return cache.imageCount() == 1; }));
  EXPECT_TRUE(cache.decodedSize("b"));
  EXPECT_LE(cache.debugEstimatedBytes(), PdfExImageCache::maxBytes);
}

TEST_F(PdfExImageCacheTest, AFailedLoadLeavesNoEntryAndSaysSo) {
  tk::test::CapturedLog log;
  show(&ownerA, "bad.png", {64, 64});
  ASSERT_TRUE(waitFor([&] { return !cache.isLoading("bad.png"); }));
  EXPECT_EQ(cache.imageCount(), 0);
  ASSERT_FALSE(log.warnings.isEmpty());
  EXPECT_TRUE(log.warnings.last().startsWith("PdfExImageCache 加载图片失败: bad.png, error: "));
}

TEST_F(PdfExImageCacheTest, MemoryPressureReleasesWhatNoOwnerShows) {
  show(&ownerA, "a", {64, 64});
  show(&ownerB, "b", {128, 128});
  ASSERT_TRUE(loaded("a") && loaded("b"));
  cache.clearVisiblePaths(&ownerB);
  // The two pictures differ in size, so the returned 65,536 bytes also prove that it was "b" that
  // went.
  EXPECT_EQ(cache.releaseNonVisibleImagesForMemoryPressure(), 128 * 128 * 4);
  EXPECT_EQ(cache.imageCount(), 1);
}

}  // namespace
