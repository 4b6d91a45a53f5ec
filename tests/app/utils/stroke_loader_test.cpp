/*
 * Follows a document's strokes from the database through the loader into the cache files and back.
 * Each test loads or writes, waits for the file of the current revision, then opens the document
 * with a fresh loader and counts the database reads: none means that the cache served it. Writes
 * go straight to the repository; passing their outcome to refresh makes them the store's own, and
 * leaving that out makes them writes from elsewhere. The cache name depends on the stored
 * revision, so each change to the document calls for a new file.
 */
#include "utils/stroke_loader.h"

#include "../database/repos_test_fixture.h"
#include "database/repos/draw_path_repos.h"
#include "support/eventually.h"
#include "support/fountain_painting.h"
#include "support/stroke_ids.h"
#include "utils/stroke_document_cache.h"
#include "utils/stroke_mesh_disk_cache.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

using tk::test::fountainStroke;
using tk::test::idsOf;
using tk::test::run;

// The two statements by which a read of strokes is recognised. Looking up the stored state runs
// other SQL, which must not count, since an open served from the cache needs it too.
const QString kBatchQuery = QStringLiteral("SELECT * FROM \"DrawPaths\" WHERE \"id\" IN");
const QString kIndexQuery = QStringLiteral("length(\"points\")");

class StrokeLoaderTest : public ReposTest {
 protected:
  // Mesh files are normally saved after a pause; the short one lets them appear within the waits
  // below. The setting is static and so holds beyond this suite.
  static void SetUpTestSuite() { StrokeMeshDiskCache::setSaveDelay(std::chrono::milliseconds(10)); }
  StrokeLoaderTest() {
    database()->setStatementObserver([this](const QString& sql) { statements << sql; });
  }
  // The observer holds this and appends to statements, which is destroyed before the base class,
  // so it has to be taken off first.
  ~StrokeLoaderTest() override { database()->setStatementObserver(nullptr); }

  // A loader of its own, as a newly opened study set has.
  DrawPathList open(StrokeRepository::LoadOptions options = {}) {
    return run(std::make_shared<StrokeLoader>(repos)->loadAsync("s", "a.pdf", std::move(options)));
  }
  StrokeRepository::WriteOutcome write(const DrawPathList& deleted, const DrawPathList& inserted) {
    StrokeRepository::WriteOutcome written = run(repos->replaceBatchAsync(deleted, inserted));
    EXPECT_TRUE(written);
    return written;
  }
  // The entry under the document's current revision.
  QString cacheFile(const QString& ending = ".bin") {
    // The stored state is read anew on each call, because every write changes the key. After a
    // write this names the next file, not the one seen before.
    return run(StrokeDocumentCache::directoryAsync()) + "/" + run(repos->storedStateAsync("s", "a.pdf"))->cacheKey + ending;
  }
  bool cacheWritten(const QString& ending = ".bin") {
    // The event loop keeps running during the wait, so work the loader has queued on this thread
    // can go on.
    return QTest::qWaitFor([&] { return QFileInfo::exists(cacheFile(ending)); }, tk::test::kEventuallyDeadlineMs);
  }
  // Once the mesh file of the current revision holds a mesh of each stroke.
  bool meshesSaved(const QStringList& ids) {
    return QTest::qWaitFor([&] {
      QFile file(cacheFile(".mesh.bin"));
      if (!file.open(QIODevice::ReadOnly)) return false;
      QStringList saved;
      // Decoding the content is needed because the file may exist before the wanted meshes are in
      // it. Further meshes do no harm: the ids only have to be among those saved.
      for (const auto& row : StrokeMeshDiskCache::_decode(file.readAll(), run(repos->storedStateAsync("s", "a.pdf"))->cacheKey,
                                                          StrokeMeshDiskCache::maximumBudget)) {
        saved << row.value("id").get<QString>();
      }
      return std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return saved.contains(id); });
    }, tk::test::kEventuallyDeadlineMs);
  }
  // The store's call after its write: what the write changed, and
  // everything the store holds then, counting the times the loader asks for
  // it.
  void refresh(const StrokeRepository::WriteOutcome& written, const DrawPathList& removed, const DrawPathList& added,
               const DrawPathList& held) {
    // The callback copies held, as the loader may call it long after refresh has returned;
    // counting the calls shows when and how often it does.
    loader->refresh(written, "s", "a.pdf", removed, added, qint64(held.size()), [this, held] {
      ++heldStrokesAsked;
      return held;
    });
  }
  qsizetype databaseReads() const {
    qsizetype n = 0;
    for (const auto& sql : statements) n += sql.contains(kBatchQuery) || sql.contains(kIndexQuery) ? 1 : 0;
    return n;
  }

  std::shared_ptr<DrawPathRepos> repos = std::make_shared<DrawPathRepos>();
  std::shared_ptr<StrokeLoader> loader = std::make_shared<StrokeLoader>(repos);
  QStringList statements;
  int heldStrokesAsked = 0;
};

TEST_F(StrokeLoaderTest, AnUnchangedDocumentIsServedFromTheCacheUntilAStrokeChangesElsewhere) {
  write({}, {fountainStroke("a", 1), fountainStroke("b", 2)});
  const auto first = run(loader->loadAsync("s", "a.pdf"));
  ASSERT_TRUE(cacheWritten());
  // Cleared after the cache file is there, so that the count covers the reopening alone.
  statements.clear();

  int pageCalls = 0;
  const auto cached = open({.preferredPage = [] { return std::optional<qint64>(1); },
                            .onPageReady = [&](qint64, const DrawPathList&) { ++pageCalls; }});
  EXPECT_EQ(databaseReads(), 0);
  EXPECT_EQ(pageCalls, 1);
  ASSERT_EQ(cached.size(), 2u);
  for (std::size_t i = 0; i < cached.size(); ++i) {
    EXPECT_EQ(cached[i]->toMap(), first[i]->toMap());
    // A cached stroke does not know what its row holds.
    EXPECT_FALSE(cached[i]->rowHoldsPoints(*cached[i]->pointList()));
  }

  auto recoloured = std::make_shared<DrawPath>(first[0]->copyWith({.color = 0xFFFF0000}));
  // Goes through the repository without telling any loader. The new revision changes the key, so
  // the next open does not find the old entry and reads the new colour from the database.
  ASSERT_TRUE(run(repos->updateBatchAsync({recoloured}, {{"a", first[0]}})));
  statements.clear();
  EXPECT_EQ(open().at(0)->color, 0xFFFF0000u);
  EXPECT_GT(databaseReads(), 0);
}

TEST_F(StrokeLoaderTest, ADamagedEntryCostsOnlyTheCacheWhichTheDatabaseRebuilds) {
  DrawPathList strokes;
  for (int page = 1; page <= 3; ++page) {
    auto stroke = fountainStroke(QStringLiteral("p%1").arg(page), 1000 * page);
    stroke->pageNumber = page;
    strokes.push_back(std::move(stroke));
  }
  write({}, strokes);
  const QStringList stored = idsOf(run(loader->loadAsync("s", "a.pdf")));
  ASSERT_TRUE(cacheWritten());
  const std::function<void(QByteArray&)> damages[] = {
      [](QByteArray& bytes) { bytes.chop(bytes.size() / 3); },
      [](QByteArray& bytes) { bytes[bytes.size() - 20] = char(~bytes[bytes.size() - 20]); },
  };
  for (const auto& damage : damages) {
    QFile file(cacheFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    damage(bytes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    statements.clear();
    // Comparing the full id list also shows that strokes decoded before the damage was met are
    // neither doubled nor out of order.
    EXPECT_EQ(idsOf(open({.preferredPage = [] { return std::optional<qint64>(2); }})), stored);
    EXPECT_GT(databaseReads(), 0);
    // The document has not changed, so the new entry takes the same name. Waiting for the file to
    // exist would succeed at once; its bytes have to differ from the damaged ones.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      QFile rebuilt(cacheFile());
      return rebuilt.open(QIODevice::ReadOnly) && rebuilt.readAll() != bytes;
    }, tk::test::kEventuallyDeadlineMs));
    statements.clear();
    EXPECT_EQ(idsOf(open()), stored);
    EXPECT_EQ(databaseReads(), 0);
  }
}

TEST_F(StrokeLoaderTest, AnEmptyDocumentIsCachedToo) {
  // An entry with no strokes must count as a hit, or an empty document would be read from the
  // database at each opening.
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
  // The write gives the document a new revision without an entry. refresh lets the loader write
  // one from the strokes in hand, so the next open needs no database read.
  refresh(write({}, {added}), {}, {added}, {first[0], added});
  ASSERT_TRUE(cacheWritten());
  statements.clear();
  EXPECT_EQ(idsOf(open()), (QStringList{"a", "b"}));
  EXPECT_EQ(databaseReads(), 0);
}

TEST_F(StrokeLoaderTest, AWriteOfTheStoreAfterOneFromElsewhereKeepsNothing) {
  // Whether or not the write from elsewhere changes the number of strokes.
  for (const bool elsewhereAdds : {true, false}) {
    SCOPED_TRACE(elsewhereAdds);
    execute("DELETE FROM \"DrawPaths\"");
    write({}, {fountainStroke("a", 1)});
    // A new loader for each round, so that nothing it learned in the round before plays a part.
    loader = std::make_shared<StrokeLoader>(repos);
    const DrawPathList loaded = run(loader->loadAsync("s", "a.pdf"));
    ASSERT_EQ(loaded.size(), 1u);
    if (elsewhereAdds) {
      write({}, {fountainStroke("elsewhere", 2)});
    } else {
      auto recoloured = std::make_shared<DrawPath>(loaded[0]->copyWith({.color = 0xFFFF0000}));
      ASSERT_TRUE(run(repos->updateBatchAsync({recoloured}, {{"a", loaded[0]}})));
    }
    const auto drawn = fountainStroke("b", 3);
    // The held list is out of date: it lacks the stroke from elsewhere, or has a in its old
    // colour. Saved under the current revision, it would be served as the document from then on,
    // so the loader has to write nothing.
    refresh(write({}, {drawn}), {}, {drawn}, {loaded[0], drawn});
    // That no file comes can be shown only by waiting; three quiet periods give a wrongly planned
    // write time to appear.
    QTest::qWait(int(StrokeLoader::kQuietPeriod.count()) * 3);
    EXPECT_FALSE(QFileInfo::exists(cacheFile()));
    EXPECT_EQ(heldStrokesAsked, 0);
    statements.clear();
    const DrawPathList reopened = open();
    EXPECT_GT(databaseReads(), 0);
    QStringList ids = idsOf(reopened);
    ids.sort();
    EXPECT_EQ(ids, (elsewhereAdds ? QStringList{"a", "b", "elsewhere"} : QStringList{"a", "b"}));
    const auto a = std::find_if(reopened.begin(), reopened.end(), [](const auto& stroke) { return stroke->id == "a"; });
    ASSERT_NE(a, reopened.end());
    // Black is the colour a was stored with; red is there only in the round where the write from
    // elsewhere recoloured it.
    EXPECT_EQ((*a)->color, elsewhereAdds ? 0xFF000000u : 0xFFFF0000u);
  }
}

TEST_F(StrokeLoaderTest, AReopenedDocumentPaintsItsFountainStrokesWithoutBuildingThem) {
  write({}, {fountainStroke("pen")});
  const DrawPathList loaded = run(loader->loadAsync("s", "a.pdf"));
  ASSERT_EQ(loaded.size(), 1u);
  // Painting builds the stroke's geometry, and that is what gives the mesh file something to hold.
  tk::test::paintFountainStroke(*loaded[0]);
  ASSERT_TRUE(cacheWritten() && cacheWritten(".mesh.bin"));

  const DrawPathList reopened = open();
  ASSERT_EQ(reopened.size(), 1u);
  // The reopened stroke has a point list of its own, so a mesh tied to the loaded list cannot
  // explain painting without building.
  EXPECT_NE(reopened[0]->pointList(), loaded[0]->pointList());
  EXPECT_TRUE(tk::test::paintsWithoutBuilding(*reopened[0]));
}

TEST_F(StrokeLoaderTest, TheMeshesOfAnEditedDocumentFollowItsEdit) {
  write({}, {fountainStroke("pen"), fountainStroke("gone")});
  const DrawPathList loaded = run(loader->loadAsync("s", "a.pdf"));
  ASSERT_EQ(loaded.size(), 2u);
  for (const auto& stroke : loaded) tk::test::paintFountainStroke(*stroke);
  // The meshes must be on disk under the old revision before the edit, as the next step is about
  // carrying them over.
  ASSERT_TRUE(cacheWritten(".mesh.bin"));
  // Strokes made in different milliseconds load in creation order, else by
  // id: pick them by id.
  const auto loadedStroke = [&](const QString& id) -> std::shared_ptr<DrawPath> {
    const auto found = std::find_if(loaded.begin(), loaded.end(), [&](const auto& stroke) { return stroke->id == id; });
    return found == loaded.end() ? nullptr : *found;
  };
  const auto gone = loadedStroke("gone");
  const auto pen = loadedStroke("pen");
  ASSERT_TRUE(gone && pen);
  // Nothing is painted after this, so the mesh file of the new revision can only come from the
  // meshes already made.
  refresh(write({gone}, {}), {gone}, {}, {pen});
  ASSERT_TRUE(cacheWritten() && cacheWritten(".mesh.bin"));

  const DrawPathList reopened = open();
  ASSERT_EQ(idsOf(reopened), QStringList{"pen"});
  EXPECT_TRUE(tk::test::paintsWithoutBuilding(*reopened[0]));
}

TEST_F(StrokeLoaderTest, ABurstOfWritesTakesTheHeldStrokesOnceItIsOver) {
  DrawPathList held = run(loader->loadAsync("s", "a.pdf"));
  ASSERT_TRUE(cacheWritten());
  for (const QString id : {"a", "b", "c"}) {
    const auto added = fountainStroke(id);
    const auto written = write({}, {added});
    held.push_back(added);
    refresh(written, {}, {added}, held);
  }
  // The three writes follow each other faster than the quiet period, so the loader is still
  // waiting and has not asked for the strokes.
  EXPECT_EQ(heldStrokesAsked, 0);
  ASSERT_TRUE(cacheWritten());
  // Three writes, one request: the list taken is the last one, with a, b and c, and a single entry
  // is written.
  EXPECT_EQ(heldStrokesAsked, 1);
  statements.clear();
  EXPECT_EQ(idsOf(open()), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(databaseReads(), 0);
}

TEST_F(StrokeLoaderTest, AStrokePaintedAsSoonAsItIsWrittenKeepsItsMeshForTheNextOpening) {
  write({}, {fountainStroke("pen")});
  const DrawPathList loaded = run(loader->loadAsync("s", "a.pdf"));
  ASSERT_EQ(loaded.size(), 1u);
  const auto drawn = fountainStroke("drawn", 6000);
  refresh(write({}, {drawn}), {}, {drawn}, {loaded[0], drawn});
  // Painted right after the refresh, while the files of the new revision may still be pending; the
  // mesh has to end up under that revision all the same.
  tk::test::paintFountainStroke(*drawn);
  // Waits for the mesh itself, since a file without it could already be there.
  ASSERT_TRUE(meshesSaved({"drawn"}));
  ASSERT_TRUE(cacheWritten());

  const DrawPathList reopened = open();
  ASSERT_EQ(idsOf(reopened), (QStringList{"pen", "drawn"}));
  EXPECT_TRUE(tk::test::paintsWithoutBuilding(*reopened[1]));
}

}  // namespace
