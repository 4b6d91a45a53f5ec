/*
 * Checks that painting a loaded fountain stroke leaves a mesh on disk from which a second load of
 * the same document can paint. The test stores a stroke, loads and paints it, waits for both cache
 * files, then loads again.
 */
#include "database/repos/draw_path_repos.h"

#include "repos_test_fixture.h"
#include "support/fountain_painting.h"
#include "utils/stroke_document_cache.h"
#include "utils/stroke_mesh_disk_cache.h"

#include <QFileInfo>
#include <QTest>

namespace {

using tk::test::run;

class DrawPathReposMeshCacheTest : public ReposTest {
 protected:
  static void SetUpTestSuite() { StrokeMeshDiskCache::setSaveDelay(std::chrono::milliseconds(10)); }

  QString cacheFile(const QString& ending) {
    const auto revision = query("SELECT revision FROM StrokeCacheRevisions WHERE studySetId = 's' AND filePathName = 'a.pdf'");
    // The key includes the current revision, so the path has to be asked for after the write; a
    // later stroke change would lead to other files.
    const QString key = StrokeDocumentCache::key(dataDir.databaseFile(), "s", "a.pdf",
                                                 QString::fromStdString(revision.at(0)["revision"].get<std::string>()));
    return run(StrokeDocumentCache::directoryAsync()) + "/" + key + ending;
  }

  DrawPathRepos repos;
};

TEST_F(DrawPathReposMeshCacheTest, AReopenedDocumentPaintsItsFountainStrokesWithoutBuildingThem) {
  ASSERT_TRUE(run(repos.replaceBatchAsync({}, {tk::test::fountainStroke("pen")})));
  const DrawPathList loaded = run(repos._loadAsync("s", "a.pdf"));
  ASSERT_EQ(loaded.size(), 1u);
  tk::test::paintFountainStroke(*loaded[0]);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return QFileInfo::exists(cacheFile(".bin")) && QFileInfo::exists(cacheFile(".mesh.bin")); }));

  const DrawPathList reopened = run(repos._loadAsync("s", "a.pdf"));
  ASSERT_EQ(reopened.size(), 1u);
  // Distinct point lists show that the second load made new strokes instead of handing back the
  // painted ones.
  EXPECT_NE(reopened[0]->pointList(), loaded[0]->pointList());
  EXPECT_TRUE(tk::test::paintsWithoutBuilding(*reopened[0]));
}

}  // namespace
