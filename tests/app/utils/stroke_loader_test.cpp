#include "utils/stroke_loader.h"

#include "../database/repos_test_fixture.h"
#include "database/repos/draw_path_repos.h"
#include "support/fountain_painting.h"
#include "support/stroke_ids.h"
#include "utils/stroke_document_cache.h"
#include "utils/stroke_mesh_disk_cache.h"

#include <QFileInfo>
#include <QTest>

namespace {

using tk::test::fountainStroke;
using tk::test::idsOf;
using tk::test::run;

const QString kBatchQuery = QStringLiteral("SELECT * FROM \"DrawPaths\" WHERE \"id\" IN");
const QString kIndexQuery = QStringLiteral("length(\"points\")");

class StrokeLoaderTest : public ReposTest {
 protected:
  static void SetUpTestSuite() { StrokeMeshDiskCache::setSaveDelay(std::chrono::milliseconds(10)); }
  StrokeLoaderTest() {
    database()->setStatementObserver([this](const QString& sql) { statements << sql; });
  }
  ~StrokeLoaderTest() override { database()->setStatementObserver(nullptr); }

  // A loader of its own, as a newly opened study set has.
  DrawPathList open(StrokeRepository::LoadOptions options = {}) {
    return run(std::make_shared<StrokeLoader>(repos)->loadAsync("s", "a.pdf", std::move(options)));
  }
  void write(const DrawPathList& deleted, const DrawPathList& inserted) {
    ASSERT_TRUE(run(repos->replaceBatchAsync(deleted, inserted)));
  }
  // The entry under the document's current revision.
  QString cacheFile(const QString& ending = ".bin") {
    return run(StrokeDocumentCache::directoryAsync()) + "/" + run(repos->storedStateAsync("s", "a.pdf"))->cacheKey + ending;
  }
  bool cacheWritten(const QString& ending = ".bin") {
    return QTest::qWaitFor([&] { return QFileInfo::exists(cacheFile(ending)); });
  }
  qsizetype databaseReads() const {
    qsizetype n = 0;
    for (const auto& sql : statements) n += sql.contains(kBatchQuery) || sql.contains(kIndexQuery) ? 1 : 0;
    return n;
  }

  std::shared_ptr<DrawPathRepos> repos = std::make_shared<DrawPathRepos>();
  std::shared_ptr<StrokeLoader> loader = std::make_shared<StrokeLoader>(repos);
  QStringList statements;
};

TEST_F(StrokeLoaderTest, AnUnchangedDocumentIsServedFromTheCacheUntilAStrokeChangesElsewhere) {
  write({}, {fountainStroke("a", 1), fountainStroke("b", 2)});
  const auto first = run(loader->loadAsync("s", "a.pdf"));
  ASSERT_TRUE(cacheWritten());
  statements.clear();

  int pageCalls = 0;
  const auto cached = open({.preferredPage = [] { return std::optional<qint64>(1); },
                            .onPageReady = [&](qint64, const DrawPathList&) { ++pageCalls; }});
  EXPECT_EQ(databaseReads(), 0);
  EXPECT_EQ(pageCalls, 0);
  ASSERT_EQ(cached.size(), 2u);
  for (std::size_t i = 0; i < cached.size(); ++i) {
    EXPECT_EQ(cached[i]->toMap(), first[i]->toMap());
    // A cached stroke does not know what its row holds.
    EXPECT_FALSE(cached[i]->rowHoldsPoints(*cached[i]->pointList()));
  }

  auto recoloured = std::make_shared<DrawPath>(first[0]->copyWith({.color = 0xFFFF0000}));
  ASSERT_TRUE(run(repos->updateBatchAsync({recoloured}, {{"a", first[0]}})));
  statements.clear();
  EXPECT_EQ(open().at(0)->color, 0xFFFF0000u);
  EXPECT_GT(databaseReads(), 0);
}

TEST_F(StrokeLoaderTest, AnEmptyDocumentIsCachedToo) {
  EXPECT_TRUE(run(loader->loadAsync("s", "a.pdf")).empty());
  ASSERT_TRUE(cacheWritten());
  statements.clear();
  EXPECT_TRUE(open().empty());
  EXPECT_EQ(databaseReads(), 0);
}

TEST_F(StrokeLoaderTest, ADocumentEditedSinceItsCacheWasWrittenOpensFromTheCache) {
  write({}, {fountainStroke("a", 1)});
  const DrawPathList first = run(loader->loadAsync("s", "a.pdf"));
  ASSERT_TRUE(cacheWritten());
  const auto added = fountainStroke("b", 2);
  write({}, {added});
  run(loader->refreshAsync("s", "a.pdf", {first[0], added}));
  ASSERT_TRUE(cacheWritten());
  statements.clear();
  EXPECT_EQ(idsOf(open()), (QStringList{"a", "b"}));
  EXPECT_EQ(databaseReads(), 0);
}

TEST_F(StrokeLoaderTest, ARefreshThatMissesAStrokeWrittenElsewhereKeepsNothing) {
  const DrawPathList first = run(loader->loadAsync("s", "a.pdf"));
  write({}, {fountainStroke("a", 1)});
  run(loader->refreshAsync("s", "a.pdf", first));
  QTest::qWait(100);
  EXPECT_FALSE(QFileInfo::exists(cacheFile()));
  EXPECT_EQ(idsOf(open()), QStringList{"a"});
}

TEST_F(StrokeLoaderTest, AReopenedDocumentPaintsItsFountainStrokesWithoutBuildingThem) {
  write({}, {fountainStroke("pen")});
  const DrawPathList loaded = run(loader->loadAsync("s", "a.pdf"));
  ASSERT_EQ(loaded.size(), 1u);
  tk::test::paintFountainStroke(*loaded[0]);
  ASSERT_TRUE(cacheWritten() && cacheWritten(".mesh.bin"));

  const DrawPathList reopened = open();
  ASSERT_EQ(reopened.size(), 1u);
  EXPECT_NE(reopened[0]->pointList(), loaded[0]->pointList());
  EXPECT_TRUE(tk::test::paintsWithoutBuilding(*reopened[0]));
}

TEST_F(StrokeLoaderTest, TheMeshesOfAnEditedDocumentFollowItsEdit) {
  write({}, {fountainStroke("pen"), fountainStroke("gone")});
  const DrawPathList loaded = run(loader->loadAsync("s", "a.pdf"));
  ASSERT_EQ(loaded.size(), 2u);
  for (const auto& stroke : loaded) tk::test::paintFountainStroke(*stroke);
  ASSERT_TRUE(cacheWritten(".mesh.bin"));
  ASSERT_EQ(idsOf(loaded), (QStringList{"gone", "pen"}));
  write({loaded[0]}, {});
  run(loader->refreshAsync("s", "a.pdf", {loaded[1]}));
  ASSERT_TRUE(cacheWritten() && cacheWritten(".mesh.bin"));

  const DrawPathList reopened = open();
  ASSERT_EQ(idsOf(reopened), QStringList{"pen"});
  EXPECT_TRUE(tk::test::paintsWithoutBuilding(*reopened[0]));
}

}  // namespace
