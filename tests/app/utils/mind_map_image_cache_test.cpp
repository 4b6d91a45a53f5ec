/*
 * Drives the image cache with a decoder that the tests finish by hand, so the order of requests,
 * decodes and evictions is fixed rather than timed. The fixture's decoder records each call and
 * waits on a promise, while callbacks count disposed pictures and log evictions and replacements.
 * A test starts a request with ask, delivers a decode by its index with finish and waits for the
 * answer with settled. Byte counts follow extent × extent × 4, the size of the squares that the
 * decodes claim to be.
 */
#include "utils/mind_map_image_cache.h"

#include "support/eventually.h"
#include "support/run_task.h"
#include "toolkit/async/detach.h"

#include <QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mind_map_image_cache_test {

using Entry = MindMapImageCache::Entry;

// Decodes finish only when the test says so, as squares of the asked extent.
class MindMapImageCacheTest : public ::testing::Test {
 protected:
  // The promise is shared between the suspended decoder coroutine and this record, through which
  // finish completes it. A decode's index is its place in the order of starting, whatever its key.
  struct Decode {
    QString path;
    int extent;
    std::shared_ptr<QPromise<std::optional<MindMapDecodedImage>>> promise;
  };

  // Decodes left waiting end when their promises go; a disposed cache
  // starts no decode for them and calls back nothing.
  void TearDown() override {
    for (const auto& cache : made) cache->dispose();
  }
  // The cache is also kept in made, so TearDown disposes it even when a failed ASSERT leaves the
  // test early. Its callbacks hold this fixture and must not run after it is gone.
  std::shared_ptr<MindMapImageCache> make(qint64 budget) {
    return made.emplace_back(std::make_shared<MindMapImageCache>(
        [this](QString path, int extent) -> QCoro::Task<std::optional<MindMapDecodedImage>> {
          auto promise = std::make_shared<QPromise<std::optional<MindMapDecodedImage>>>();
          promise->start();
          // Recorded before the coroutine suspends, so decodes.size() counts a decode as soon as
          // it has started.
          decodes.push_back({path, extent, promise});
          co_return co_await promise->future();
        },
        [this](const QImage&) { ++disposed; }, budget, [this](const Entry& e) { log << "evicted " + e->key; },
        [this](const Entry& old, const Entry& replacement) {
          log << "replaced " + old->key + " " + QString::number(replacement->extent);
        }));
  }
  // Finishes the decode at index with a square of side extent (or none).
  void finish(std::size_t index, bool withImage = true) {
    // The reference must not be used after processEvents below: a waiting decode may start there,
    // and its push_back can move the vector's elements.
    auto& decode = decodes.at(index);
    std::optional<MindMapDecodedImage> result;
    // The picture itself is a single pixel; the byte counts the tests expect come from the claimed
    // width and height.
    if (withImage)
      result = MindMapDecodedImage{.image = QImage(1, 1, QImage::Format_ARGB32), .width = decode.extent,
                                   .height = decode.extent, .sourceWidth = 4096, .sourceHeight = 4096};
    decode.promise->addResult(result);
    decode.promise->finish();
    QCoreApplication::processEvents();
  }
  // What requests answered; shared with them, as a request may still be
  // waiting when its test ends.
  struct Answers {
    std::map<QString, Entry> results;
    std::set<QString> answered;
  };
  // Starts a request; its entry lands in results[name].
  void ask(MindMapImageCache& cache, const QString& key, int extent, bool downgrade = false) {
    // Everything is passed as a parameter and nothing captured: the lambda object is gone after
    // this statement, while parameters live on in the coroutine's frame across the co_await.
    tk::detach([](std::shared_ptr<MindMapImageCache> c, QString k, int e, bool d,
                  std::shared_ptr<Answers> out) -> QCoro::Task<void> {
      out->results[k] = co_await c->request(qint64(e) * e * 4, k, d, k + ".jpg", e);
      // Set after the result is stored, so a test that sees the key here can read its entry.
      out->answered.insert(k);
    }(cache.shared_from_this(), key, extent, downgrade, answers),
               QStringLiteral("a test request"));
    QCoreApplication::processEvents();
  }
  // An earlier answer under the same key counts too, so a test that asks for a key again has to
  // clear answered first.
  bool settled(const QString& key) {
    return tk::test::eventually([&] { return answers->answered.contains(key); }, key.toStdString().c_str());
  }

  std::vector<std::shared_ptr<MindMapImageCache>> made;
  std::vector<Decode> decodes;
  std::shared_ptr<Answers> answers = std::make_shared<Answers>();
  // Both references are bound to the object behind answers, so answers has to be declared above
  // them and must not be pointed elsewhere.
  std::map<QString, Entry>& results = answers->results;
  std::set<QString>& answered = answers->answered;
  int disposed = 0;
  QStringList log;
};

TEST_F(MindMapImageCacheTest, SizeRules) {
  // An extent goes up to the next step, so 128.5 becomes 256, and stays within 128 and 4096. NaN
  // and infinity take the smallest step, not the largest.
  for (const auto& [desired, extent] : std::vector<std::pair<double, int>>{
           {0, 128}, {128, 128}, {128.5, 256}, {4096, 4096}, {5000, 4096},
           {std::numeric_limits<double>::quiet_NaN(), 128}, {std::numeric_limits<double>::infinity(), 128}}) {
    EXPECT_EQ(resolveMindMapImageExtent(desired), extent) << desired;
  }
  EXPECT_EQ(resolveMindMapDecodeSize(0, 0, 512), QSize(1, 1));
  // The square comes out at 2508 although 4096 was asked and the source has 10000, so the extent
  // is not the only limit.
  EXPECT_EQ(resolveMindMapDecodeSize(10000, 10000, 4096), QSize(2508, 2508));
  EXPECT_EQ(resolveMindMapDecodeSize(100, 50, 4096), QSize(100, 50));
  EXPECT_EQ(resolveMindMapDecodeSize(1000, 500, 256), QSize(256, 128));
  // The longer side, 300, goes up to the step 512; the asked 4096 would gain nothing from this
  // source.
  EXPECT_EQ(clampMindMapImageExtentToSource(300, 200, 4096), 512);
  EXPECT_EQ(estimateMindMapDecodeBytes(1000, 500, 256), 256 * 128 * 4);
}

TEST_F(MindMapImageCacheTest, AtMostThreeDecodesRunAndTheFourthWaits) {
  // A budget of 1 GiB keeps memory out of play, so only the number of running decodes holds "d"
  // back.
  auto cache = make(1 << 30);
  for (const QString key : {"a", "b", "c", "d"}) ask(*cache, key, 128);
  EXPECT_EQ(decodes.size(), 3u);
  EXPECT_EQ(cache->pendingCount(), 1);
  finish(0);
  ASSERT_TRUE(settled("a"));
  ASSERT_TRUE(results["a"]);
  EXPECT_EQ(decodes.size(), 4u);
  EXPECT_EQ(cache->peakInFlight, 3);
}

TEST_F(MindMapImageCacheTest, ALargerEntryServesSmallerRequestsUntilADowngradeReplacesIt) {
  auto cache = make(1 << 30);
  ask(*cache, "k", 512);
  finish(0);
  ASSERT_TRUE(settled("k"));
  answered.clear();
  ask(*cache, "k", 256);
  ASSERT_TRUE(settled("k"));
  EXPECT_EQ(results["k"]->extent, 512);
  EXPECT_EQ(decodes.size(), 1u);

  answered.clear();
  // The same request as above, but the downgrade flag makes the cache decode again instead of
  // answering with the 512 entry.
  ask(*cache, "k", 256, true);
  ASSERT_EQ(decodes.size(), 2u);
  finish(1);
  ASSERT_TRUE(settled("k"));
  EXPECT_EQ(results["k"]->extent, 256);
  // The old entry is reported twice, first as replaced and then as evicted, yet its picture is
  // disposed once.
  EXPECT_EQ(log, (QStringList{"replaced k 256", "evicted k"}));
  EXPECT_EQ(disposed, 1);
  EXPECT_EQ(cache->cacheBytes, 256 * 256 * 4);
}

TEST_F(MindMapImageCacheTest, ARunningDecodeIsAwaitedForASmallerExtentAndCancelledForALargerOne) {
  auto cache = make(1 << 30);
  ask(*cache, "k", 1024);
  ask(*cache, "k", 256);
  EXPECT_EQ(decodes.size(), 1u);
  finish(0);
  ASSERT_TRUE(settled("k"));
  EXPECT_EQ(results["k"]->extent, 1024);

  ask(*cache, "small", 128);
  finish(1);
  ASSERT_TRUE(settled("small"));
  answered.clear();
  ask(*cache, "small", 1024);
  // The 1024 decode is still running as decodes[2]; this larger request starts decodes[3] beside
  // it and turns the result of the first into a stale one.
  ask(*cache, "small", 2048);
  ASSERT_EQ(decodes.size(), 4u);
  finish(2);
  finish(3);
  // Both requests answer under the key "small", so settled could not tell which one ended; the
  // cache itself is asked for the 2048 entry.
  EXPECT_TRUE(tk::test::eventually(
      [&] {
        const Entry entry = cache->peek("small");
        return entry && entry->extent == 2048;
      },
      "the 2048 picture"));
  EXPECT_EQ(cache->staleResultCount, 1);
}

TEST_F(MindMapImageCacheTest, TheLeastRecentlyUsedPictureMakesRoomAndAClearDropsRunningResults) {
  // Room for two 128 pictures.
  auto cache = make(2 * 128 * 128 * 4);
  ask(*cache, "a", 128);
  finish(0);
  ASSERT_TRUE(settled("a"));
  ask(*cache, "b", 128);
  finish(1);
  ASSERT_TRUE(settled("b"));
  // Makes "b" the least recently used; without this, "a" would be the one to make room for "c".
  cache->get("a");
  ask(*cache, "c", 128);
  finish(2);
  ASSERT_TRUE(settled("c"));
  EXPECT_FALSE(cache->peek("b"));
  EXPECT_TRUE(cache->peek("a"));
  EXPECT_LE(cache->peakAllocatedBytes, cache->budgetBytes);

  ask(*cache, "d", 128);
  // The decode of "d" is running here. Its result arrives after the clear, so the request answers
  // with no entry, the byte counts stay at 0 and the result counts as stale.
  cache->clear();
  finish(3);
  ASSERT_TRUE(settled("d"));
  EXPECT_FALSE(results["d"]);
  EXPECT_TRUE(cache->entries().empty());
  EXPECT_EQ(cache->cacheBytes, 0);
  EXPECT_EQ(cache->reservedBytes, 0);
  EXPECT_EQ(cache->staleResultCount, 1);

  cache->dispose();
  answered.clear();
  ask(*cache, "e", 128);
  // Checked without waiting: a disposed cache has to answer within ask itself, and no fifth decode
  // starts.
  EXPECT_TRUE(answered.contains("e"));
  EXPECT_EQ(decodes.size(), 4u);
}

}  // namespace mind_map_image_cache_test
