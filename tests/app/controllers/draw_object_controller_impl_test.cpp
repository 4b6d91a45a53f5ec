/*
 * Exercises a DrawObjectControllerImpl, which keeps text and picture objects in memory as wrappers
 * over database rows. Writes go through the store, and the tests then compare the row, the
 * wrapper's version and the store's revision, which tells listeners that something changed. The
 * repository is also used directly, to add or remove rows so that database and memory disagree and
 * a write has to fail or skip the wrapper. The remaining tests cover hiding, reloading and looking
 * up objects on the canvas.
 */
#include "controllers/draw_object_controller_impl.h"

#include "app/database/test_database.h"
#include "support/captured_log.h"
#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tk::test::database;
using tk::test::run;

// The defaults matter to the tests: a width of 40, a height of 20 and page 1 are the values that
// must survive a refused write. Changed copies are made with copyWith.
TextOrPictureInfo text(const QString& id, const QString& file = "a.pdf", qint64 page = 1) {
  return TextOrPictureInfo::fromChars({{"hi", TextStyle{.fontSize = 12.0}}},
                                      {.id = id, .studySetId = "s", .filePathName = file, .layerId = "l",
                                       .pageNumber = page, .width = 40, .height = 20});
}

// Has the same size as the text object, but holds a file path as its data and no characters, so
// text updates are refused for it while locking is allowed.
TextOrPictureInfo picture(const QString& id) {
  return TextOrPictureInfo::fromData({.id = id, .studySetId = "s", .filePathName = "a.pdf", .layerId = "l",
                                      .type = EDrawType::picture, .data = "pictures/p.png", .width = 40,
                                      .height = 20});
}

class DrawObjectControllerImplTest : public ::testing::Test {
 protected:
  // The load has ended before a test starts and has raised the revision to 1, the base from which
  // the tests count.
  void SetUp() override {
    store->onInit();
    run(store->ensureLoadedAsync());
  }
  // The row as stored, or none.
  std::optional<TextOrPictureInfo> row(const QString& id) { return run(repos.getAsync(id, *database())); }
  qint64 revision() const { return store->drawObjectRevision.value(); }

  // Declared first, so the data directory is there before the store and is removed after it.
  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedRecordingSink journal;
  TextOrPictureInfoRepos repos;
  std::shared_ptr<DrawObjectControllerImpl> store =
      std::make_shared<DrawObjectControllerImpl>(StudySet{.id = "s", .name = "s", .dir = "s"});
};

TEST_F(DrawObjectControllerImplTest, AnEmptyStudySetLoadsToNothingWithOneNotice) {
  EXPECT_EQ(revision(), 1);
  EXPECT_TRUE(store->getDocumentDrawInfo("a.pdf").empty());
  EXPECT_EQ(store->getDrawInfoEx("a.pdf", "x"), nullptr);
}

// The revision starts at 1, stands at 3 after two adds, and reaches 7 with the transform, the
// text, the lock and the delete. A write that sent two notices, or none, would break the count.
TEST_F(DrawObjectControllerImplTest, EveryWriteReachesTheRowFirstAndRaisesTheRevisionOnce) {
  ASSERT_TRUE(run(store->addDrawInfoAsync(text("t"))));
  ASSERT_TRUE(run(store->addDrawInfoAsync(picture("p"))));
  EXPECT_EQ(revision(), 3);
  // Held across the update to show that the same wrapper is changed in place and its version goes
  // from 1 to 2. Whoever keeps a wrapper has to compare versions, not pointers, to notice a
  // change.
  const auto wrapper = store->getDrawInfoEx("a.pdf", "t");
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(wrapper->version, 1);

  ASSERT_TRUE(run(store->updateTransformAsync("t", "a.pdf", 2, EPositionType::pdfPage, 30, 5, 6, 0.5, 50)));
  EXPECT_EQ(row("t")->pageNumber, 2);
  EXPECT_EQ(row("t")->width, 50);
  EXPECT_EQ(store->getDrawInfoEx("a.pdf", "t"), wrapper) << "the wrapper stays the same object";
  EXPECT_EQ(wrapper->version, 2);
  EXPECT_EQ(store->getPageDrawInfo("a.pdf", 2).size(), 1u);

  ASSERT_TRUE(run(store->updateTextAsync({{"new", TextStyle{}}}, "a.pdf", "t", 25, 55)));
  EXPECT_TRUE(row("t")->data.contains("new"));
  ASSERT_TRUE(run(store->updateLockedAsync("p", "a.pdf", true)));
  EXPECT_TRUE(row("p")->isLocked);
  ASSERT_TRUE(run(store->deleteDrawInfoAsync("a.pdf", "p")));
  EXPECT_FALSE(row("p"));
  EXPECT_EQ(revision(), 7);
  EXPECT_EQ(store->getDocumentDrawInfo("a.pdf").size(), 1u);
}

TEST_F(DrawObjectControllerImplTest, RefusedWritesChangeNothingAndSendNoNotice) {
  ASSERT_TRUE(run(store->addDrawInfoAsync(text("t"))));
  ASSERT_TRUE(run(store->addDrawInfoAsync(picture("p"))));
  // Puts a row into the database that the store has not loaded, so the delete below fails for want
  // of a wrapper and must leave the row alone.
  ASSERT_TRUE(run(repos.insertAsync(text("onlyInDatabase"), *database())));
  const qint64 before = revision();
  EXPECT_FALSE(run(store->addDrawInfoAsync(text("t")))) << "the row exists";
  EXPECT_FALSE(run(store->deleteDrawInfoAsync("a.pdf", "onlyInDatabase"))) << "not in memory";
  EXPECT_TRUE(row("onlyInDatabase"));
  EXPECT_FALSE(run(store->updateLockedAsync("t", "a.pdf", true))) << "only pictures lock";
  EXPECT_FALSE(run(store->updateTextAsync({{"x", TextStyle{}}}, "a.pdf", "p", 1, 1))) << "pictures hold no text";
  EXPECT_FALSE(run(store->updateTransformAsync("t", "other.pdf", 1, EPositionType::pdfPage, 1, 1, 1, 0, 1)));
  EXPECT_EQ(revision(), before);
}

TEST_F(DrawObjectControllerImplTest, AFailedTextWriteRestoresTheText) {
  ASSERT_TRUE(run(store->addDrawInfoAsync(text("t"))));
  // Takes the row away while its wrapper stays, so the update finds nothing to write. The wrapper
  // must then still hold the first character "h" and the width 40, not 99.
  ASSERT_TRUE(run(repos.deleteAsync("t", *database())));
  EXPECT_FALSE(run(store->updateTextAsync({{"lost", TextStyle{}}}, "a.pdf", "t", 99, 99)));
  const TextOrPictureInfo& kept = store->getDrawInfoEx("a.pdf", "t")->textOrPictureInfo;
  EXPECT_EQ(kept.eachChars.front().char_, "h");
  EXPECT_EQ(kept.width, 40);
  EXPECT_FALSE(kept.data.contains("lost"));
}

TEST_F(DrawObjectControllerImplTest, ABatchUpdateIsAllOrNothing) {
  ASSERT_TRUE(run(store->addDrawInfoAsync(text("a"))));
  ASSERT_TRUE(run(store->addDrawInfoAsync(text("b"))));
  // With the row of "b" gone, the second write of the batch fails after the first has gone
  // through, so the transaction has something to roll back.
  ASSERT_TRUE(run(repos.deleteAsync("b", *database())));
  const qint64 before = revision();
  tk::test::CapturedLog log;
  EXPECT_FALSE(run(store->updateDrawObjectsAsync({text("a").copyWith({.width = 77}), text("b").copyWith({.width = 77})})));
  EXPECT_EQ(row("a")->width, 40) << "the first row rolled back";
  EXPECT_EQ(store->getDrawInfoEx("a.pdf", "a")->textOrPictureInfo.width, 40);
  EXPECT_EQ(revision(), before);
  EXPECT_TRUE(log.warnings.last().startsWith("批量更新对象失败: "));

  // "c" exists as a row alone. The batch writes it without making a wrapper, while the wrapper of
  // "a" goes from version 1 to 2, which also shows that the failed batch had not raised it.
  ASSERT_TRUE(run(repos.insertAsync(text("c"), *database())));
  EXPECT_TRUE(run(store->updateDrawObjectsAsync({text("a").copyWith({.width = 70}), text("c").copyWith({.width = 70})})));
  EXPECT_EQ(row("c")->width, 70) << "a row without a wrapper is written";
  EXPECT_EQ(store->getDrawInfoEx("a.pdf", "a")->version, 2);
  EXPECT_FALSE(store->getDrawInfoEx("a.pdf", "c"));
}

TEST_F(DrawObjectControllerImplTest, HidingTheSameWrappersAgainSendsNoNotice) {
  ASSERT_TRUE(run(store->addDrawInfoAsync(text("a"))));
  ASSERT_TRUE(run(store->addDrawInfoAsync(text("b"))));
  const auto a = store->getDrawInfoEx("a.pdf", "a");
  const auto b = store->getDrawInfoEx("a.pdf", "b");
  qint64 before = revision();
  store->replaceUnVisible({});
  EXPECT_EQ(revision(), before) << "nothing was hidden";
  store->replaceUnVisible({a});
  store->replaceUnVisible({a});
  EXPECT_EQ(revision(), before + 1);
  EXPECT_FALSE(a->isVisable);
  // A changed set first shows what was hidden and then hides the new set. The version of "a" runs
  // from 1 to 2 at the first hiding, stays there on the repeat, and goes to 3 and 4 here, while
  // the revision rises by just one.
  store->replaceUnVisible({a, b});
  EXPECT_FALSE(a->isVisable);
  EXPECT_EQ(a->version, 4) << "hidden, then shown and hidden again";
  store->replaceUnVisible({});
  EXPECT_TRUE(a->isVisable && b->isVisable);
  EXPECT_EQ(revision(), before + 3);
}

// Whoever held a wrapper from before the reload has to fetch it again: the new one is another
// object, starts at version 1 and is visible even though the old one was hidden.
TEST_F(DrawObjectControllerImplTest, AReloadMakesNewWrappersAndShowsEverything) {
  ASSERT_TRUE(run(store->addDrawInfoAsync(text("a"))));
  const auto a = store->getDrawInfoEx("a.pdf", "a");
  store->replaceUnVisible({a});
  run(store->reloadAsync());
  const auto reloaded = store->getDrawInfoEx("a.pdf", "a");
  EXPECT_NE(reloaded, a);
  EXPECT_TRUE(reloaded->isVisable);
  EXPECT_EQ(reloaded->version, 1);
}

TEST_F(DrawObjectControllerImplTest, CanvasQueriesUseRotatedBoundsAndRebuildAfterChanges) {
  // The offset is the centre of the object. At 100, 50 with a size of 40 by 20, the bounds run
  // from 80 to 120 across and from 40 to 60 down.
  auto onCanvas = text("c", "canvas").copyWith({.positionType = EPositionType::canvas, .offsetX = 100, .offsetY = 50});
  EXPECT_EQ(DrawObjectControllerImpl::canvasObjectBounds(onCanvas), QRectF(QPointF(80, 40), QPointF(120, 60)));
  // A quarter turn swaps the sides to 20 by 40. The checks allow a tiny difference because the
  // sine and cosine of the rounded angle are not exact.
  const QRectF turned = DrawObjectControllerImpl::canvasObjectBounds(onCanvas.copyWith({.radian = M_PI / 2}));
  EXPECT_NEAR(turned.width(), 20, 1e-9);
  EXPECT_NEAR(turned.height(), 40, 1e-9);

  ASSERT_TRUE(run(store->addDrawInfoAsync(onCanvas)));
  ASSERT_TRUE(run(store->addDrawInfoAsync(text("onPage", "canvas"))));
  EXPECT_EQ(store->queryCanvasObjects("canvas", QRectF(0, 0, 500, 500)).size(), 1u) << "page objects are not indexed";
  // Moves the centre to 400, 400, so the bounds become 380 to 420 by 390 to 410. The query before
  // this has already used the lookup, so one that was not refreshed would still find the object
  // near its old place.
  ASSERT_TRUE(run(store->updateTransformAsync("c", "canvas", 1, EPositionType::canvas, 20, 400, 400, 0, 40)));
  EXPECT_TRUE(store->queryCanvasObjects("canvas", QRectF(0, 0, 200, 200)).empty());
  EXPECT_EQ(store->queryCanvasObjects("canvas", QRectF(390, 390, 20, 20)).size(), 1u);
}

}  // namespace
