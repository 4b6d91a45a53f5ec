#include "controllers/draw_controller.h"

#include "support/run_task.h"
#include "support/temporary_data_directory.h"
#include "support/test_strokes.h"
#include "utils/state_error.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using tk::test::run;
using tk::test::sharedStroke;

// Holds the rows of one surface in memory; writes can be made to fail and
// loads to take a while and deliver page 1 early.
class FakeStrokeRepository final : public StrokeRepository {
 public:
  QCoro::Task<DrawPathList> _loadAsync(QString, QString, PreferredPage preferredPage, PageReady onPageReady) override {
    ++loads;
    const DrawPathList snapshot = rows;
    const auto page = preferredPage();
    DrawPathList early;
    for (const auto& row : snapshot) {
      if (page && row->pageNumber == *page) early.push_back(row);
    }
    co_await QCoro::sleepFor(1ms);
    if (!early.empty()) onPageReady(*page, early);
    co_await QCoro::sleepFor(loadDelay);
    if (failLoad) throw std::runtime_error("load failed");
    co_return snapshot;
  }

  QCoro::Task<bool> replaceBatchAsync(DrawPathList toDelete, DrawPathList toInsert) override {
    co_await QCoro::sleepFor(1ms);
    if (failWrites) co_return false;
    for (const auto& stroke : toDelete) std::erase_if(rows, [&](const auto& row) { return row->id == stroke->id; });
    rows.insert(rows.end(), toInsert.begin(), toInsert.end());
    co_return true;
  }

  QCoro::Task<bool> updateBatchAsync(DrawPathList changed, StrokesById) override {
    co_await QCoro::sleepFor(1ms);
    if (failWrites || changed.empty()) co_return false;
    for (const auto& stroke : changed) std::replace_if(rows.begin(), rows.end(), [&](const auto& row) { return row->id == stroke->id; }, stroke);
    co_return true;
  }

  DrawPathList rows;
  int loads = 0;
  bool failWrites = false;
  bool failLoad = false;
  std::chrono::milliseconds loadDelay = 1ms;
};

QStringList idsOf(const DrawPathList& strokes) {
  QStringList ids;
  for (const auto& stroke : strokes) ids << stroke->id;
  return ids;
}

class DrawControllerTest : public ::testing::Test {
 protected:
  DrawControllerTest() {
    store->onInit();
    run(store->settingsLoadedAsync());
    subscription = store->drawPathChageInfo.subscribe([this](const auto& notice) { notices.push_back(notice); });
  }

  void settle() { run(QCoro::sleepFor(20ms)); }

  tk::test::TemporaryDataDirectory dataDir;
  std::shared_ptr<FakeStrokeRepository> repos = std::make_shared<FakeStrokeRepository>();
  std::shared_ptr<DrawController> store = std::make_shared<DrawController>(repos);
  std::vector<std::shared_ptr<const DrawPathChageInfo>> notices;
  tk::Subscription subscription;
};

TEST_F(DrawControllerTest, AddWritesFirstThenStoresVisibleCopiesAndPublishesOnce) {
  auto hidden = sharedStroke({.id = "a"});
  hidden->visable = false;
  ASSERT_TRUE(run(store->addPathAsync("doc", {hidden})));
  ASSERT_EQ(repos->rows.size(), 1u);
  const auto& stored = store->getDocumentDrawPath("doc");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0]->visable);
  EXPECT_NE(stored[0], hidden);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]->changeType, EDrawPathChageType::add);
  EXPECT_TRUE(notices[0]->oldPaths.empty());
  EXPECT_EQ(notices[0]->newPaths, stored);
  EXPECT_FALSE(run(store->addPathAsync("doc", {})));
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(DrawControllerTest, FailedWritesChangeNothing) {
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a"})})));
  notices.clear();
  repos->failWrites = true;
  const auto before = store->getDocumentDrawPath("doc");
  EXPECT_FALSE(run(store->addPathAsync("doc", {sharedStroke({.id = "b"})})));
  EXPECT_TRUE(run(store->deletePathAsync("doc", {"a"})).empty());
  EXPECT_FALSE(run(store->updatePathAsync("doc", {sharedStroke({.id = "a", .offsetX = 50})})));
  EXPECT_FALSE(run(store->replacePathAsync("doc", {sharedStroke({.id = "c"})}, before)));
  EXPECT_EQ(store->getDocumentDrawPath("doc"), before);
  EXPECT_EQ(store->queryCanvasPaths("doc", QRectF(-5, -5, 10, 10)).size(), 1u);
  EXPECT_TRUE(notices.empty());
}

TEST_F(DrawControllerTest, TwoReadsInOneTurnStartOneLoad) {
  repos->rows = {sharedStroke({.id = "a"})};
  EXPECT_TRUE(store->getDocumentDrawPath("doc").empty());
  EXPECT_TRUE(store->getPageDrawPath("doc", 1).empty());
  const auto loaded = run(store->getDocumentDrawPathAsync("doc"));
  EXPECT_EQ(repos->loads, 1);
  EXPECT_EQ(idsOf(loaded), QStringList{"a"});
  EXPECT_EQ(store->getDocumentDrawPath("doc"), loaded);
  EXPECT_TRUE(notices.empty());
}

TEST_F(DrawControllerTest, PaintingGetsTheEarlyPageWhileTheRestLoads) {
  repos->rows = {sharedStroke({.id = "p1", .pageNumber = 1}), sharedStroke({.id = "p2", .pageNumber = 2})};
  repos->loadDelay = 200ms;
  EXPECT_TRUE(store->getPageDrawPathForPaint("doc", 1).empty());
  const qint64 revision = store->strokeVisibilityRevision.value();
  settle();
  EXPECT_EQ(idsOf(store->getPageDrawPathForPaint("doc", 1)), QStringList{"p1"});
  EXPECT_TRUE(store->getPageDrawPathForPaint("doc", 2).empty());
  EXPECT_GT(store->strokeVisibilityRevision.value(), revision);
  run(store->ensureLoadedAsync("doc"));
  EXPECT_EQ(idsOf(store->getPageDrawPathForPaint("doc", 2)), QStringList{"p2"});
}

TEST_F(DrawControllerTest, AReloadDuringALoadDiscardsItsResult) {
  repos->rows = {sharedStroke({.id = "old"})};
  repos->loadDelay = 50ms;
  auto reader = store->getDocumentDrawPathAsync("doc");
  QTimer::singleShot(10ms, [this] {
    repos->rows = {sharedStroke({.id = "fresh"})};
    run(store->reloadAsync());
  });
  EXPECT_EQ(idsOf(run(std::move(reader))), QStringList{"fresh"});
  EXPECT_EQ(repos->loads, 2);
}

TEST_F(DrawControllerTest, AClosedStoreKeepsNothingFromRunningLoads) {
  repos->rows = {sharedStroke({.id = "a"})};
  repos->loadDelay = 50ms;
  auto reader = store->getDocumentDrawPathAsync("doc");
  settle();
  store->onClose();
  EXPECT_TRUE(run(std::move(reader)).empty());
  EXPECT_TRUE(store->getPageDrawPathForPaint("doc", 1).empty());
  EXPECT_THROW(run(store->addPathAsync("doc", {sharedStroke({.id = "b"})})), StateError);
  EXPECT_EQ(repos->rows.size(), 1u);
}

TEST_F(DrawControllerTest, AFailedLoadReachesTheCallerAndTheNextAccessTriesAgain) {
  repos->failLoad = true;
  EXPECT_THROW(run(store->ensureLoadedAsync("doc")), std::runtime_error);
  repos->failLoad = false;
  run(store->ensureLoadedAsync("doc"));
  EXPECT_EQ(repos->loads, 2);
}

TEST_F(DrawControllerTest, IndexesHoldCanvasStrokesAndMarkersApart) {
  ASSERT_TRUE(run(store->addPathAsync(
      "doc", {sharedStroke({.id = "pen"}), sharedStroke({.id = "marker", .brush = EBrushType::marker}),
              sharedStroke({.id = "page", .position = EPositionType::pdfPage})})));
  const QRectF everywhere(-100, -100, 200, 200);
  EXPECT_EQ(idsOf(store->queryCanvasPaths("doc", everywhere)), (QStringList{"pen", "marker"}));
  EXPECT_EQ(idsOf(store->queryCanvasMarkerPaths("doc", everywhere)), QStringList{"marker"});
  EXPECT_TRUE(store->queryCanvasPaths("other", everywhere).empty());

  ASSERT_TRUE(run(store->updatePathAsync("doc", {sharedStroke({.id = "marker", .position = EPositionType::pdfPage})})));
  EXPECT_EQ(idsOf(store->queryCanvasPaths("doc", everywhere)), QStringList{"pen"});
  EXPECT_TRUE(store->queryCanvasMarkerPaths("doc", everywhere).empty());
  EXPECT_EQ(idsOf(run(store->deletePathAsync("doc", {"pen", "missing"}))), QStringList{"pen"});
  EXPECT_TRUE(store->queryCanvasPaths("doc", everywhere).empty());
  EXPECT_TRUE(run(store->deletePathAsync("doc", {"missing"})).empty());
  EXPECT_EQ(notices.back()->changeType, EDrawPathChageType::delete_);
}

TEST_F(DrawControllerTest, UpdateKeepsPositionAndVisibility) {
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a"}), sharedStroke({.id = "b"})})));
  const auto b = store->getDocumentDrawPath("doc")[1];
  store->replaceUnVisable({b});
  ASSERT_TRUE(run(store->updatePathAsync("doc", {sharedStroke({.id = "b", .offsetX = 9}), sharedStroke({.id = "x"})})));
  const auto& stored = store->getDocumentDrawPath("doc");
  EXPECT_EQ(idsOf(stored), (QStringList{"a", "b"}));
  EXPECT_EQ(stored[1]->offsetXOfPage, 9);
  EXPECT_FALSE(stored[1]->visable);
  EXPECT_EQ(notices.back()->changeType, EDrawPathChageType::update);
  EXPECT_EQ(notices.back()->oldPaths, DrawPathList{b});
  EXPECT_EQ(notices.back()->newPaths, DrawPathList{stored[1]});
  store->replaceUnVisable({});
  EXPECT_TRUE(stored[1]->visable);
}

TEST_F(DrawControllerTest, ReplaceSwapsStrokesInOneWrite) {
  EXPECT_FALSE(run(store->replacePathAsync("doc", {}, {})));
  ASSERT_TRUE(run(store->replacePathAsync("doc", {sharedStroke({.id = "a"})}, {})));
  EXPECT_TRUE(notices.back()->oldPaths.empty());
  const auto a = store->getDocumentDrawPath("doc")[0];
  auto halfA = sharedStroke({.id = "a1"});
  halfA->visable = false;
  ASSERT_TRUE(run(store->replacePathAsync("doc", {halfA, sharedStroke({.id = "a2"})}, {a})));
  EXPECT_EQ(idsOf(store->getDocumentDrawPath("doc")), (QStringList{"a1", "a2"}));
  EXPECT_EQ(store->getDocumentDrawPath("doc")[0], halfA);
  EXPECT_EQ(notices.back()->changeType, EDrawPathChageType::replace);
  EXPECT_EQ(notices.back()->oldPaths, DrawPathList{a});
  EXPECT_EQ(idsOf(repos->rows), (QStringList{"a1", "a2"}));
}

TEST_F(DrawControllerTest, HidingTheSameStrokesTwiceRaisesTheRevisionOnce) {
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a"})})));
  const auto a = store->getDocumentDrawPath("doc")[0];
  const qint64 revision = store->strokeVisibilityRevision.value();
  store->replaceUnVisable({a});
  store->replaceUnVisable({a});
  EXPECT_EQ(store->strokeVisibilityRevision.value(), revision + 1);
  EXPECT_FALSE(a->visable);
}

TEST_F(DrawControllerTest, AFullReloadDropsEverythingAndLoadsAgainOnAccess) {
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a"})})));
  run(store->reloadAsync());
  EXPECT_EQ(store->drawPathChageInfo.value(), nullptr);
  EXPECT_TRUE(store->queryCanvasPaths("doc", QRectF(-5, -5, 10, 10)).empty());
  EXPECT_EQ(idsOf(run(store->getDocumentDrawPathAsync("doc"))), QStringList{"a"});
  EXPECT_EQ(repos->loads, 2);
}

}  // namespace
