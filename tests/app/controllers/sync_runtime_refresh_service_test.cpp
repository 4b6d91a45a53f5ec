/*
 * Checks what a runtime refresh does for a study set that is open and for one that is not. For the
 * open set, fakes are registered in the shared container and write into one log owned by the
 * fixture, so a single list comparison covers which controllers reload, how often and in what
 * order. The service and the container outlive a test, so TearDown takes out the controllers and
 * the stale mark that a test put there.
 */
#include "controllers/sync_runtime_refresh_service.h"

#include "app/pages/command/fake_card_and_link_stores.h"
#include "app/pages/command/fake_draw_object_controller.h"
#include "app/pages/command/fake_glyph_controller.h"
#include "app/pages/command/fake_mind_map_controller.h"
#include "app/pages/command/fake_tape_controller.h"
#include "app/pages/command/study_set_rows.h"
#include "controllers/draw_controller.h"
#include "controllers/tape_controller.h"
#include "services/downloaded_page_resource_cleanup_service.h"
#include "support/fake_document_controller.h"
#include "support/fake_text_search_controller.h"
#include "support/recording_canvas.h"
#include "support/stub_document_layer_controller.h"
#include "support/temporary_data_directory.h"
#include "support/write_file.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <functional>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

class SyncRuntimeRefreshServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = run(AppPaths::studySetDirectoryAsync(setId));
    tk::test::insertRow("StudySets", {{"id", setId.toStdString()}, {"name", "set"}});
  }
  void TearDown() override {
    tk::Container::instance().remove<DrawController>(true);
    tk::Container::instance().remove<TapeController>(true);
    SyncRuntimeRefreshService::instance()._historyStaleStudySets.remove(setId);
  }

  tk::test::TemporaryDataDirectory data;
  // A new id for each test keeps the marks and folders of two tests apart.
  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString folder;
};

TEST_F(SyncRuntimeRefreshServiceTest, ASetThatIsNotOpenGetsOnlyItsCleanUpAndNoControllerIsMade) {
  int made = 0;
  // lazyPut runs its factory when someone asks for the controller, so a count of 0 proves that the
  // refresh looked without creating one.
  tk::Container::instance().lazyPut<DrawController>([&made]() -> std::shared_ptr<DrawController> {
    ++made;
    return nullptr;
  });
  tk::Container::instance().lazyPut<TapeController>([&made]() -> std::shared_ptr<TapeController> {
    ++made;
    return nullptr;
  });
  auto& refresh = SyncRuntimeRefreshService::instance();
  refresh._historyStaleStudySets.insert(setId);
  // A file recorded as downloaded that no page names is what the clean-up should delete, even when
  // the set is not open.
  const QString unused = QDir(folder).filePath("pages/unused.pdf");
  tk::test::writeFile(unused, "bytes");
  DownloadedPageResourceCleanupService::recordPageResources(setId, {"pages/unused.pdf"});

  // Two back to back: the second waits for the first, both end.
  auto first = refresh.refreshCurrentStudyRuntimeAsync(setId);
  auto second = refresh.refreshCurrentStudyRuntimeAsync(setId);
  run(std::move(first));
  run(std::move(second));

  EXPECT_EQ(made, 0);
  EXPECT_FALSE(QFile::exists(unused));
  EXPECT_TRUE(refresh._historyStaleStudySets.contains(setId)) << "kept until a refresh finds the set open";
}

// A fake whose reload writes its name into one log shared by all, and
// does what the test wants done meanwhile.
template <typename Fake>
class ReloadLogged : public Fake {
 public:
  // The log is held by reference and belongs to the fixture, so the fakes have to leave the
  // container before the fixture ends.
  ReloadLogged(QStringList& log, QString name) : _log(log), _name(std::move(name)) {}
  QCoro::Task<void> reloadAsync() override {
    // The name goes in before the hook runs, so the entry is there whatever the hook changes.
    _log << _name;
    if (duringReload) duringReload();
    co_return;
  }

  std::function<void()> duringReload;

 private:
  QStringList& _log;
  QString _name;
};

class LoggedSearch : public FakeTextSearchController {
 public:
  explicit LoggedSearch(QStringList& log) : _log(log) {}
  QCoro::Task<void> refreshSearchAsync() override {
    _log << "search";
    co_return;
  }

 private:
  QStringList& _log;
};

class LoggedDocuments : public FakeDocumentController {
 public:
  explicit LoggedDocuments(QStringList& log) : _log(log) {}
  QCoro::Task<void> reloadFromPersistenceAsync() override {
    _log << "documents";
    co_return;
  }
  // Both calls carry the file name into the log, so a test can tell an invalidation that comes
  // after its repaint.
  void invalidateDocument(const QString& filePathName) override { _log << "invalidate " + filePathName; }
  void refreshDocument(const QString& filePathName) override { _log << "repaint " + filePathName; }

 private:
  QStringList& _log;
};

// The workspace of the set is open, with every editor controller made.
class SyncRuntimeRefreshOpenSetTest : public SyncRuntimeRefreshServiceTest {
 protected:
  void SetUp() override {
    SyncRuntimeRefreshServiceTest::SetUp();
    auto& container = tk::Container::instance();
    documents = std::make_shared<LoggedDocuments>(log);
    container.put<DocumentController>(documents);
    // This is what makes the set count as the open one; a test changes the id to leave the set.
    documents->studySet.id = setId;
    const auto document = [](const QString& name) { return StudyDocument{.filePathName = name}; };
    // b.pdf is opened and displayed, c.pdf is displayed without being opened, and one displayed
    // slot is empty. The repaints must therefore come to a, b and c, once each.
    documents->opened = {document("a.pdf"), document("b.pdf")};
    documents->displayed = {document("b.pdf"), std::nullopt, document("c.pdf")};
    container.put<DrawObjectController>(std::make_shared<ReloadLogged<FakeDrawObjectController>>(log, "draw objects"));
    container.put<BeautifiedHandwritingController>(std::make_shared<ReloadLogged<FakeGlyphController>>(log, "glyphs"));
    container.put<TapeController>(std::make_shared<ReloadLogged<FakeTapeController>>(log, "tapes"));
    // Kept in a field so that a test can hang a hook on this reload, which falls in the middle of
    // the order.
    layers = std::make_shared<ReloadLogged<StubDocumentLayerController>>(log, "layers");
    container.put<DocumentLayerController>(layers);
    container.put<HyperLinkController>(std::make_shared<ReloadLogged<FakeHyperLinkController>>(log, "links"));
    container.put<PdfCardController>(std::make_shared<ReloadLogged<FakePdfCardController>>(log, "cards"));
    container.put<MindMapController>(std::make_shared<ReloadLogged<FakeMindMapController>>(log, "mind maps"));
    container.put<InfiniteCanvasController>(std::make_shared<ReloadLogged<RecordingCanvas>>(log, "canvas"));
    container.put<TextSearchController>(std::make_shared<LoggedSearch>(log));
  }
  void TearDown() override {
    auto& container = tk::Container::instance();
    container.remove<DocumentController>(true);
    container.remove<DrawObjectController>(true);
    container.remove<BeautifiedHandwritingController>(true);
    container.remove<DocumentLayerController>(true);
    container.remove<HyperLinkController>(true);
    container.remove<PdfCardController>(true);
    container.remove<MindMapController>(true);
    container.remove<InfiniteCanvasController>(true);
    container.remove<TextSearchController>(true);
    // Takes out the tapes controller, which the list above leaves to the base class.
    SyncRuntimeRefreshServiceTest::TearDown();
  }

  QStringList log;
  std::shared_ptr<LoggedDocuments> documents;
  std::shared_ptr<ReloadLogged<StubDocumentLayerController>> layers;
};

// The search is left out because it follows the reloads only while the set is still open.
const QStringList kReloadsInOrder = {"documents", "draw objects", "glyphs", "tapes",     "layers",
                                     "links",     "cards",        "mind maps", "canvas"};

TEST_F(SyncRuntimeRefreshOpenSetTest, ControllersReloadOnceInOrderThenEachShownDocumentRepaintsOnce) {
  auto& refresh = SyncRuntimeRefreshService::instance();
  refresh._historyStaleStudySets.insert(setId);
  const QString unused = QDir(folder).filePath("pages/unused.pdf");
  tk::test::writeFile(unused, "bytes");
  DownloadedPageResourceCleanupService::recordPageResources(setId, {"pages/unused.pdf"});

  run(refresh.refreshCurrentStudyRuntimeAsync(setId));

  // Each document is invalidated right before its own repaint, first the opened ones, then c.pdf,
  // which is only displayed.
  const QStringList repaints = {"invalidate a.pdf", "repaint a.pdf", "invalidate b.pdf",
                                "repaint b.pdf",    "invalidate c.pdf", "repaint c.pdf"};
  EXPECT_EQ(log, kReloadsInOrder + QStringList("search") + repaints);
  EXPECT_FALSE(QFile::exists(unused)) << "the downloaded file nothing names is gone";
  // The mark goes because this refresh found the set open, unlike the test with the closed set,
  // where it stays.
  EXPECT_FALSE(refresh._historyStaleStudySets.contains(setId));
}

// The user opens another set while the layers reload: the reloads go on,
// nothing of the old set is searched or repainted, and its mark goes all
// the same, or a later visit would lose a history that is not stale.
TEST_F(SyncRuntimeRefreshOpenSetTest, ASetLeftDuringTheReloadsIsNotRepaintedAndNoLongerMarkedStale) {
  auto& refresh = SyncRuntimeRefreshService::instance();
  refresh._historyStaleStudySets.insert(setId);
  // Runs once layers is in the log, the fifth of nine; links, cards, mind maps and canvas must
  // still follow.
  layers->duringReload = [this] { documents->studySet.id = QUuid::createUuid().toString(QUuid::WithoutBraces); };

  run(refresh.refreshCurrentStudyRuntimeAsync(setId));

  EXPECT_EQ(log, kReloadsInOrder);
  EXPECT_FALSE(refresh._historyStaleStudySets.contains(setId));
}

}  // namespace
