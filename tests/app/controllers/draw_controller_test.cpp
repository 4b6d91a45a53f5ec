/*
 * Drives a DrawController on the real stroke repository and a test database, and compares the
 * table rows, the strokes in memory, the canvas and page lookups and the published notices. The
 * fixture starts a store and gathers its notices. Strokes enter either through the store or
 * through a separate DrawPathRepos, which writes rows behind the store's back. QCoro tasks start
 * running when they are created, so a test overlaps two calls by creating both tasks before it
 * hands the first to run(). Loads, reloads and closing are interleaved through a hook in the
 * observed repository.
 */
#include "controllers/draw_controller.h"

#include "../database/repos_test_fixture.h"
#include "support/test_strokes.h"
#include "support/stroke_ids.h"
#include "base/format_error.h"
#include "utils/stroke_document_cache.h"
#include "base/state_error.h"

#include <QFileInfo>
#include <QTest>

#include <functional>
#include <tuple>
#include <utility>

namespace {

using tk::test::idsOf;
using tk::test::run;
using tk::test::sharedStroke;

// The real repository, counting its loads; a test can run a step of its own
// between a load's read and its answer, e.g. to reload or close the store
// while the load is still under way.
class ObservedDrawPathRepos final : public DrawPathRepos {
 public:
  // The count goes up before the read, so a load that fails is counted as well.
  QCoro::Task<DrawPathList> _loadAsync(QString studySetId, QString filePathName, LoadOptions options) override {
    ++loads;
    // The rows are read before the step runs. Whatever the step writes is therefore missing from
    // this answer, which makes it stale on purpose.
    DrawPathList loaded = co_await DrawPathRepos::_loadAsync(studySetId, filePathName, std::move(options));
    // The hook is emptied before the step is awaited, so a second load set off by the step itself
    // doesn't run it again. The local variable also keeps the closure alive until its coroutine
    // has finished, since a lambda coroutine reads its captures from the closure.
    if (auto step = std::exchange(beforeNextAnswer, nullptr)) co_await step();
    co_return loaded;
  }

  int loads = 0;
  // Serves one load and is then empty; while empty, loads answer straight away.
  std::function<QCoro::Task<void>()> beforeNextAnswer;
};

// Gives each test a fresh store on an observed repository. A test that needs a second store on the
// same rows builds one with the same study set id and repository.
class DrawControllerTest : public ReposTest {
 protected:
  // The settings are awaited before a test body starts, so tests begin with a store that is ready.
  // The members already exist here because their initializers run before the constructor body.
  DrawControllerTest() {
    store->onInit();
    run(store->settingsLoadedAsync());
    subscription = store->drawPathChageInfo.connect([this](const auto& notice) { notices.push_back(notice); });
  }

  // Reads the table directly and sorts by id, so it shows which rows exist but not their drawing
  // order. After a replace, for example, memory may hold z, a1, a2 while this gives a1, a2, z.
  static QStringList storedIds() {
    QStringList ids;
    for (const auto& row : query("SELECT \"id\" FROM \"DrawPaths\" ORDER BY \"id\"")) ids << tk::json::textAt(row, "id");
    return ids;
  }

  // Every later insert, update and delete of a stroke row fails inside its
  // transaction, as a constraint or a full disk would make it.
  static void rejectStrokeWrites() {
    // An SQLite trigger is bound to one kind of event, hence one trigger for each operation.
    // RAISE(ABORT) undoes the statement and passes its text on as the error message, which a test
    // can look for.
    for (const char* operation : {"INSERT", "UPDATE", "DELETE"}) {
      execute(QStringLiteral("CREATE TRIGGER \"reject_%1\" BEFORE %1 ON \"DrawPaths\" "
                             "BEGIN SELECT RAISE(ABORT, 'stroke rows are read-only'); END")
                  .arg(QLatin1String(operation)));
    }
  }

  // Must stay above the store, whose initializer passes it on; members are initialized in the
  // order of their declaration.
  std::shared_ptr<ObservedDrawPathRepos> repos = std::make_shared<ObservedDrawPathRepos>();
  std::shared_ptr<DrawController> store =
      std::make_shared<DrawController>(StudySet{.id = "set", .name = {}, .dir = {}}, repos);
  std::vector<DrawPathChageInfo> notices;
  // Declared last and so destroyed first, while the notices its callback fills still exist.
  tk::Subscription subscription;
};

// The caller's stroke is hidden, yet the stored one is visible and a different object, so later
// changes of the caller's flag don't reach the store. The notice carries the same stroke objects
// that the store holds.
TEST_F(DrawControllerTest, AddWritesTheRowFirstThenStoresVisibleCopiesAndPublishesOnce) {
  auto hidden = sharedStroke({.id = "a"});
  hidden->visable = false;
  ASSERT_TRUE(run(store->addPathAsync("doc", {hidden})));
  EXPECT_EQ(storedIds(), QStringList{"a"});
  const auto& stored = store->getDocumentDrawPath("doc");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0]->visable);
  EXPECT_NE(stored[0], hidden);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].changeType, EDrawPathChageType::add);
  EXPECT_TRUE(notices[0].oldPaths.empty());
  EXPECT_EQ(notices[0].newPaths, stored);
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(changes()[0].operation, "upsert");

  // An empty list is answered with false and leaves the count of notices at one.
  EXPECT_FALSE(run(store->addPathAsync("doc", {})));
  EXPECT_EQ(notices.size(), 1u);
}

// Add, delete, update and replace are each refused by the database, and memory, canvas lookup,
// notices and change journal must all stay as they were.
TEST_F(DrawControllerTest, ARejectedWriteChangesNothingAndPublishesNothing) {
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a"})})));
  notices.clear();
  changes().clear();
  // Comes after the first add, which needs a working table and gives the update, delete and
  // replace below a stroke to act on.
  rejectStrokeWrites();
  // A copy of the list, not a reference, so that it can be compared with the store's list after
  // the refused changes.
  const DrawPathList before = store->getDocumentDrawPath("doc");
  EXPECT_FALSE(run(store->addPathAsync("doc", {sharedStroke({.id = "b"})})));
  EXPECT_TRUE(run(store->deletePathAsync("doc", {"a"})).empty());
  EXPECT_FALSE(run(store->updatePathAsync("doc", {sharedStroke({.id = "a", .offsetX = 50})})));
  EXPECT_FALSE(run(store->replacePathAsync("doc", {sharedStroke({.id = "c"})}, before)));
  EXPECT_EQ(store->getDocumentDrawPath("doc"), before);
  // The copied list shares its strokes with the store, so this catches an update that wrote the
  // new offset of 50 into the existing stroke before the row was saved.
  EXPECT_EQ(before[0]->offsetXOfPage, 0);
  EXPECT_EQ(idsOf(store->queryCanvasPaths("doc", QRectF(-5, -5, 10, 10))), QStringList{"a"});
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(changes().empty());
  EXPECT_EQ(storedIds(), QStringList{"a"});
  EXPECT_TRUE(messages.contains("stroke rows are read-only"));
}

// A file that turned read-only under the running app (deleted or moved, as
// a data folder taken away) still loads its strokes; every change answers
// false instead of raising out of the load.
TEST_F(DrawControllerTest, OnADatabaseThatTakesNoWritesScopesStillLoadAndChangesAnswerFalse) {
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a"})})));
  // From here on the connection refuses writes but still reads. The stroke had to be stored before
  // this.
  execute("PRAGMA query_only = 1");
  // A new controller has nothing in memory, so it must load "doc" from the database while writes
  // are refused.
  const auto reopened = std::make_shared<DrawController>(StudySet{.id = "set", .name = {}, .dir = {}}, repos);
  reopened->onInit();
  run(reopened->settingsLoadedAsync());
  // "doc" has a revision; "fresh" has none yet.
  EXPECT_FALSE(run(reopened->addPathAsync("doc", {sharedStroke({.id = "b"})})));
  EXPECT_EQ(idsOf(reopened->getDocumentDrawPath("doc")), QStringList{"a"});
  EXPECT_FALSE(run(reopened->addPathAsync("fresh", {sharedStroke({.id = "c"})})));
  EXPECT_TRUE(run(reopened->deletePathAsync("doc", {"a"})).empty());
  EXPECT_TRUE(messages.contains("attempt to write a readonly database"));
  EXPECT_EQ(storedIds(), QStringList{"a"});
}

// An update swaps in a new stroke object at the same place in the list. The hidden state of the
// old object must carry over to the new one, and the notice pairs the two versions.
TEST_F(DrawControllerTest, UpdateWritesTheRowAndKeepsPositionAndVisibility) {
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a"}), sharedStroke({.id = "b"})})));
  // Holds the old version of the stroke, to be recognized later as the notice's old path.
  const auto b = store->getDocumentDrawPath("doc")[1];
  store->replaceUnVisable({b});
  // A stroke without a row is left out of the save; the others are saved.
  ASSERT_TRUE(run(store->updatePathAsync("doc", {sharedStroke({.id = "b", .offsetX = 9}), sharedStroke({.id = "x"})})));
  const auto& stored = store->getDocumentDrawPath("doc");
  EXPECT_EQ(idsOf(stored), (QStringList{"a", "b"}));
  EXPECT_EQ(stored[1]->offsetXOfPage, 9);
  EXPECT_FALSE(stored[1]->visable);
  EXPECT_EQ(notices.back().changeType, EDrawPathChageType::update);
  EXPECT_EQ(notices.back().oldPaths, DrawPathList{b});
  EXPECT_EQ(notices.back().newPaths, DrawPathList{stored[1]});
  const auto rows = query("SELECT \"offsetXOfPage\" FROM \"DrawPaths\" WHERE \"id\" = 'b'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(tk::json::realAt(rows[0], "offsetXOfPage"), 9);
  // Clearing the hidden set must reach the updated stroke, although the set was filled with the
  // version before it.
  store->replaceUnVisable({});
  EXPECT_TRUE(stored[1]->visable);
}

TEST_F(DrawControllerTest, DeleteAndReplaceWriteTheRowsAndPublishWhatChanged) {
  // With nothing to remove and nothing to put in, the answer is false.
  EXPECT_FALSE(run(store->replacePathAsync("doc", {}, {})));
  // With no old strokes, a replace works as an add.
  ASSERT_TRUE(run(store->replacePathAsync("doc", {sharedStroke({.id = "a"}), sharedStroke({.id = "z"})}, {})));
  EXPECT_TRUE(notices.back().oldPaths.empty());
  const auto a = store->getDocumentDrawPath("doc")[0];
  auto halfA = sharedStroke({.id = "a1"});
  halfA->visable = false;
  // The old stroke leaves its place and the new ones go to the end: a, z becomes z, a1, a2. The
  // passed object itself is stored, unlike with an add, which stores copies.
  ASSERT_TRUE(run(store->replacePathAsync("doc", {halfA, sharedStroke({.id = "a2"})}, {a})));
  EXPECT_EQ(idsOf(store->getDocumentDrawPath("doc")), (QStringList{"z", "a1", "a2"}));
  EXPECT_EQ(store->getDocumentDrawPath("doc")[1], halfA);
  EXPECT_EQ(notices.back().changeType, EDrawPathChageType::replace);
  EXPECT_EQ(notices.back().oldPaths, DrawPathList{a});
  EXPECT_EQ(storedIds(), (QStringList{"a1", "a2", "z"}));

  const std::size_t published = notices.size();
  // Ids that match no stroke give an empty answer and no notice; mixed with a known id, as below,
  // they are skipped.
  EXPECT_TRUE(run(store->deletePathAsync("doc", {"missing"})).empty());
  EXPECT_EQ(notices.size(), published);
  EXPECT_EQ(idsOf(run(store->deletePathAsync("doc", {"z", "missing"}))), QStringList{"z"});
  EXPECT_EQ(notices.back().changeType, EDrawPathChageType::delete_);
  EXPECT_EQ(idsOf(notices.back().oldPaths), QStringList{"z"});
  EXPECT_EQ(storedIds(), (QStringList{"a1", "a2"}));
}

// Deleted strokes come back in drawing order whatever order their ids came
// in, and the others keep theirs, wherever the deleted ones stood.
TEST_F(DrawControllerTest, DeletesAnywhereInTheDrawingOrderKeepTheOrderOfTheRest) {
  // Two adds build the order a, b, c, d, e, so the deletes also cross the border between separate
  // adds.
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a"}), sharedStroke({.id = "b"}),
                                              sharedStroke({.id = "c"}), sharedStroke({.id = "d"})})));
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "e"})})));
  // The rows build on one another: each starts from what the row before it kept. The first asks
  // for d before b but expects b, d back, and the last names "a" again after it has already gone.
  const struct {
    QStringList ids;
    QStringList deleted;
    QStringList kept;
  } deletes[] = {
      {{"d", "missing", "b"}, {"b", "d"}, {"a", "c", "e"}},
      {{"e"}, {"e"}, {"a", "c"}},
      {{"a"}, {"a"}, {"c"}},
      {{"c", "a"}, {"c"}, {}},
  };
  for (const auto& step : deletes) {
    EXPECT_EQ(idsOf(run(store->deletePathAsync("doc", step.ids))), step.deleted) << step.ids.join(u',').toStdString();
    EXPECT_EQ(idsOf(store->getDocumentDrawPath("doc")), step.kept) << step.ids.join(u',').toStdString();
  }
}

// Changes of one scope run one after the other, each on the result of the
// one before, however they overlap.
TEST_F(DrawControllerTest, AnEraseStartedWhileTheAddIsWrittenErasesTheStroke) {
  // Loading first leaves the add with nothing but its write to wait for when the erase starts.
  run(store->ensureLoadedAsync("doc"));
  auto adding = store->addPathAsync("doc", {sharedStroke({.id = "a"})});
  // The stroke is not yet confirmed as stored at this point. An erase that looked at the list
  // right away instead of waiting for the add would find nothing, and the stroke would then appear
  // after it.
  auto erasing = store->deletePathAsync("doc", {"a"});
  EXPECT_TRUE(run(std::move(adding)));
  EXPECT_EQ(idsOf(run(std::move(erasing))), QStringList{"a"});
  EXPECT_TRUE(store->getDocumentDrawPath("doc").empty());
  EXPECT_TRUE(storedIds().isEmpty());
}

// The offset goes from 0 to 10 to 25, which gives three notices: the add and two updates. The last
// must name the version with 10 as its old path; had the second update noted its old version when
// it was called, it would name the one with 0.
TEST_F(DrawControllerTest, OverlappingUpdatesEachPublishTheVersionBeforeThem) {
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a"})})));
  auto first = store->updatePathAsync("doc", {sharedStroke({.id = "a", .offsetX = 10})});
  auto second = store->updatePathAsync("doc", {sharedStroke({.id = "a", .offsetX = 25})});
  EXPECT_TRUE(run(std::move(first)));
  EXPECT_TRUE(run(std::move(second)));
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[2].oldPaths.at(0)->offsetXOfPage, 10);
  EXPECT_EQ(notices[2].oldPaths.at(0), notices[1].newPaths.at(0));
  EXPECT_EQ(store->getDocumentDrawPath("doc").at(0)->offsetXOfPage, 25);
  EXPECT_EQ(tk::json::realAt(query("SELECT \"offsetXOfPage\" FROM \"DrawPaths\"").at(0), "offsetXOfPage"), 25);
}

// The reload starts while the add is still writing. The row is saved, so the add answers true, but
// it must not also put its stroke into memory, or listeners would hear of the same stroke twice.
TEST_F(DrawControllerTest, AWriteThatEndsAfterAReloadAnswersTrueAndPublishesNothing) {
  run(store->ensureLoadedAsync("doc"));
  auto adding = store->addPathAsync("doc", {sharedStroke({.id = "a"})});
  auto reloading = store->reloadAsync();
  EXPECT_TRUE(run(std::move(adding)));
  run(std::move(reloading));
  // The reload, not the write, brings the stroke to listeners.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].changeType, EDrawPathChageType::replace);
  EXPECT_EQ(idsOf(notices[0].newPaths), QStringList{"a"});
  EXPECT_EQ(storedIds(), QStringList{"a"});
  EXPECT_EQ(idsOf(store->getDocumentDrawPath("doc")), QStringList{"a"});
}

// The plain reads answer at once with what is in memory, here nothing, and set off the load in the
// background. The awaited read joins that load, so the count stays at one. A first load publishes
// no notice, unlike a reload.
TEST_F(DrawControllerTest, TwoReadsInOneTurnStartOneLoad) {
  // Written through another repository object, so the store knows nothing of the row and the load
  // counter is not touched.
  ASSERT_TRUE(run(DrawPathRepos().replaceBatchAsync({}, {sharedStroke({.id = "a"})})));
  EXPECT_TRUE(store->getDocumentDrawPath("doc").empty());
  EXPECT_TRUE(store->getPageDrawPath("doc", 1).empty());
  const auto loaded = run(store->getDocumentDrawPathAsync("doc"));
  EXPECT_EQ(repos->loads, 1);
  EXPECT_EQ(idsOf(loaded), QStringList{"a"});
  EXPECT_EQ(store->getDocumentDrawPath("doc"), loaded);
  EXPECT_TRUE(notices.empty());
}

TEST_F(DrawControllerTest, ThePageInViewArrivesBeforeTheRestOfTheSurfaceAndIsRepainted) {
  // Page 1 was drawn first and has more strokes than one read batch, so
  // only the viewer's page brings page 2 first.
  DrawPathList strokes;
  // The number is padded to three digits, a000 to a299, so sorting by id gives the same order as
  // drawing.
  for (int i = 0; i < 300; ++i) strokes.push_back(sharedStroke({.id = QStringLiteral("a%1").arg(i, 3, 10, QChar('0')), .pageNumber = 1}));
  for (const char* id : {"z1", "z2"}) strokes.push_back(sharedStroke({.id = id, .pageNumber = 2}));
  ASSERT_TRUE(run(DrawPathRepos().replaceBatchAsync({}, strokes)));
  // The provider counts for as long as this subscription lives, so it must be held until the load
  // is over.
  const tk::Subscription viewer = store->providePageInView("doc", [] { return std::optional<qint64>(2); });

  std::optional<QStringList> pageInViewAtFirstPaint;
  std::optional<std::size_t> otherPageAtFirstPaint;
  const tk::Subscription repaints = store->repaintRequested.connect([&](const QString& scope) {
    // Records the first repaint of this scope alone; a later one would find both pages filled and
    // hide the order of arrival.
    if (pageInViewAtFirstPaint || scope != "doc") return;
    pageInViewAtFirstPaint = idsOf(store->getPageDrawPathForPaint("doc", 2));
    otherPageAtFirstPaint = store->getPageDrawPathForPaint("doc", 1).size();
  });
  EXPECT_TRUE(store->getPageDrawPathForPaint("doc", 2).empty());
  run(store->ensureLoadedAsync("doc"));

  ASSERT_TRUE(pageInViewAtFirstPaint);
  EXPECT_EQ(*pageInViewAtFirstPaint, (QStringList{"z1", "z2"}));
  EXPECT_EQ(otherPageAtFirstPaint, 0u);
  EXPECT_EQ(store->getPageDrawPathForPaint("doc", 1).size(), 300u);
  EXPECT_EQ(store->getDocumentDrawPath("doc").size(), 302u);
}

// The same promise as for a load from the database, but for a second store that takes its strokes
// from the cache file.
TEST_F(DrawControllerTest, ASurfaceOpenedFromTheCachePaintsThePageInViewBeforeTheRestIsSorted) {
  DrawPathList strokes;
  for (int i = 0; i < 3000; ++i) strokes.push_back(sharedStroke({.id = QStringLiteral("a%1").arg(i, 4, 10, QChar('0')), .pageNumber = 1}));
  strokes.push_back(sharedStroke({.id = "z", .pageNumber = 2}));
  ASSERT_TRUE(run(DrawPathRepos().replaceBatchAsync({}, strokes)));
  // This load through the first store is what leads to the cache file being written.
  run(store->ensureLoadedAsync("doc"));
  const QString entry = run(StrokeDocumentCache::directoryAsync()) + u'/' +
                        run(DrawPathRepos().storedStateAsync("set", "doc"))->cacheKey + QStringLiteral(".bin");
  // The file may appear after the load has already answered. Without the wait, the second store
  // could find no entry and read from the database instead.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(entry); }));

  const auto reopened = std::make_shared<DrawController>(StudySet{.id = "set", .name = {}, .dir = {}}, repos);
  reopened->onInit();
  run(reopened->settingsLoadedAsync());
  const tk::Subscription viewer = reopened->providePageInView("doc", [] { return std::optional<qint64>(2); });
  std::optional<std::size_t> otherPageAtFirstPaint;
  QStringList pageInViewAtFirstPaint;
  const tk::Subscription repaints = reopened->repaintRequested.connect([&](const QString&) {
    if (otherPageAtFirstPaint) return;
    pageInViewAtFirstPaint = idsOf(reopened->getPageDrawPathForPaint("doc", 2));
    otherPageAtFirstPaint = reopened->getPageDrawPathForPaint("doc", 1).size();
  });
  // Compared after the reopened store's load: an unchanged count proves that the strokes came from
  // the cache and not from the repository.
  const int loadsBefore = repos->loads;
  run(reopened->ensureLoadedAsync("doc"));

  EXPECT_EQ(repos->loads, loadsBefore);
  EXPECT_EQ(pageInViewAtFirstPaint, QStringList{"z"});
  EXPECT_EQ(otherPageAtFirstPaint, 0u);
  EXPECT_EQ(reopened->getPageDrawPath("doc", 1).size(), 3000u);
}

// The viewer's subscription ends with its block, before the load starts. Were the provider still
// asked, page 1 would be painted early and the count would be two.
TEST_F(DrawControllerTest, WithoutAViewerOrOnceItIsGoneNoPageComesEarly) {
  ASSERT_TRUE(run(DrawPathRepos().replaceBatchAsync({}, {sharedStroke({.id = "a", .pageNumber = 1})})));
  { const tk::Subscription closedViewer = store->providePageInView("doc", [] { return std::optional<qint64>(1); }); }
  int repaints = 0;
  const tk::Subscription painter = store->repaintRequested.connect([&](const QString&) { ++repaints; });
  run(store->ensureLoadedAsync("doc"));
  // Only the end of the load.
  EXPECT_EQ(repaints, 1);
}

// The painter reads the page inside the signal handler, so the strokes must be in place before the
// signal is sent. A signal sent too early would leave the painted list empty.
TEST_F(DrawControllerTest, APainterThatRepaintsWhenTheLoadEndsSeesTheLoadedStrokes) {
  ASSERT_TRUE(run(DrawPathRepos().replaceBatchAsync({}, {sharedStroke({.id = "a", .pageNumber = 2})})));
  QStringList painted;
  const tk::Subscription repaints = store->repaintRequested.connect(
      [&](const QString&) { painted = idsOf(store->getPageDrawPathForPaint("doc", 2)); });
  run(store->ensureLoadedAsync("doc"));
  EXPECT_EQ(painted, QStringList{"a"});
}

// The first load has read "old" when the row is swapped for "fresh" and the store reloads. Its
// result is dropped, and the caller waiting on it receives the strokes of the second load, hence
// the count of two.
TEST_F(DrawControllerTest, AReloadDuringALoadDiscardsItsResult) {
  ASSERT_TRUE(run(DrawPathRepos().replaceBatchAsync({}, {sharedStroke({.id = "old"})})));
  repos->beforeNextAnswer = [this]() -> QCoro::Task<void> {
    co_await DrawPathRepos().replaceBatchAsync({sharedStroke({.id = "old"})}, {sharedStroke({.id = "fresh"})});
    co_await store->reloadAsync();
  };
  EXPECT_EQ(idsOf(run(store->getDocumentDrawPathAsync("doc"))), QStringList{"fresh"});
  EXPECT_EQ(repos->loads, 2);
}

// The store closes between the read and the answer of a load. The caller gets an empty list,
// nothing stays in memory, and a later change throws StateError rather than answering false,
// without writing its row.
TEST_F(DrawControllerTest, AClosedStoreKeepsNothingFromRunningLoads) {
  ASSERT_TRUE(run(DrawPathRepos().replaceBatchAsync({}, {sharedStroke({.id = "a"})})));
  repos->beforeNextAnswer = [this]() -> QCoro::Task<void> {
    store->onClose();
    co_return;
  };
  EXPECT_TRUE(run(store->getDocumentDrawPathAsync("doc")).empty());
  EXPECT_TRUE(store->getPageDrawPathForPaint("doc", 1).empty());
  EXPECT_THROW(run(store->addPathAsync("doc", {sharedStroke({.id = "b"})})), StateError);
  EXPECT_EQ(storedIds(), QStringList{"a"});
}

// A failed load must not be remembered as an empty scope. Once the row is readable again, the next
// awaited read loads it, which makes two loads with the failed one.
TEST_F(DrawControllerTest, AFailedLoadReachesTheCallerAndTheNextAccessTriesAgain) {
  ASSERT_TRUE(run(DrawPathRepos().replaceBatchAsync({}, {sharedStroke({.id = "a"})})));
  // A width still in points: the record refuses the row.
  execute("UPDATE \"DrawPaths\" SET \"unitVersion\" = 0");
  EXPECT_THROW(run(store->ensureLoadedAsync("doc")), FormatError);
  EXPECT_TRUE(store->getPageDrawPathForPaint("doc", 1).empty());
  execute("UPDATE \"DrawPaths\" SET \"unitVersion\" = 1");
  EXPECT_EQ(idsOf(run(store->getDocumentDrawPathAsync("doc"))), QStringList{"a"});
  EXPECT_EQ(repos->loads, 2);
}

// A marker on the canvas is found by both queries, a pen stroke by the general one alone, and a
// stroke on a PDF page by neither.
TEST_F(DrawControllerTest, IndexesHoldCanvasStrokesAndMarkersApart) {
  ASSERT_TRUE(run(store->addPathAsync(
      "doc", {sharedStroke({.id = "pen"}), sharedStroke({.id = "marker", .brush = EBrushType::marker}),
              sharedStroke({.id = "page", .position = EPositionType::pdfPage})})));
  const QRectF everywhere(-100, -100, 200, 200);
  EXPECT_EQ(idsOf(store->queryCanvasPaths("doc", everywhere)), (QStringList{"pen", "marker"}));
  EXPECT_EQ(idsOf(store->queryCanvasMarkerPaths("doc", everywhere)), QStringList{"marker"});
  EXPECT_TRUE(store->queryCanvasPaths("other", everywhere).empty());

  // Moving the marker to a page must take it out of both lookups, not just the marker one.
  ASSERT_TRUE(run(store->updatePathAsync("doc", {sharedStroke({.id = "marker", .position = EPositionType::pdfPage})})));
  EXPECT_EQ(idsOf(store->queryCanvasPaths("doc", everywhere)), QStringList{"pen"});
  EXPECT_TRUE(store->queryCanvasMarkerPaths("doc", everywhere).empty());
  ASSERT_EQ(idsOf(run(store->deletePathAsync("doc", {"pen"}))), QStringList{"pen"});
  EXPECT_TRUE(store->queryCanvasPaths("doc", everywhere).empty());
}

// Hiding changes the flag on the shared stroke in place, so holders of it see the change. The
// second call brings no difference and must not cost a repaint.
TEST_F(DrawControllerTest, HidingTheSameStrokesTwiceAsksForOneRepaint) {
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a"})})));
  const auto a = store->getDocumentDrawPath("doc")[0];
  QStringList repainted;
  const tk::Subscription repaints = store->repaintRequested.connect([&](const QString& scope) { repainted << scope; });
  store->replaceUnVisable({a});
  store->replaceUnVisable({a});
  EXPECT_EQ(repainted, QStringList{"doc"});
  EXPECT_FALSE(a->visable);
}

TEST_F(DrawControllerTest, AReloadBringsTheStoredStrokesOfTheOpenScopesWithAReplaceNotice) {
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a"})})));
  // Copied, since the store's own list changes with the reload and the notice is checked against
  // the strokes from before it.
  const DrawPathList before = store->getDocumentDrawPath("doc");
  // As a sync or an undone delete writes it, past the store.
  ASSERT_TRUE(run(DrawPathRepos().replaceBatchAsync({}, {sharedStroke({.id = "b", .pageNumber = 3})})));
  notices.clear();
  run(store->reloadAsync());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].changeType, EDrawPathChageType::replace);
  EXPECT_EQ(notices[0].oldPaths, before);
  EXPECT_EQ(idsOf(notices[0].newPaths), (QStringList{"a", "b"}));
  EXPECT_EQ(idsOf(store->getDocumentDrawPath("doc")), (QStringList{"a", "b"}));
  EXPECT_EQ(idsOf(store->getPageDrawPath("doc", 3)), QStringList{"b"});
  QStringList onCanvas = idsOf(store->queryCanvasPaths("doc", QRectF(-5, -5, 10, 10)));
  // Sorted because this test makes no claim about the order in which the canvas query finds
  // strokes.
  onCanvas.sort();
  EXPECT_EQ(onCanvas, (QStringList{"a", "b"}));
}

// Each change keeps the pages of the scope in step, in drawing order.
TEST_F(DrawControllerTest, PagesFollowEveryChange) {
  // Asks the store anew at every call, so each check sees the pages as the last change left them.
  const auto pageIds = [&](qint64 page) { return idsOf(store->getPageDrawPath("doc", page)); };
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a", .pageNumber = 1}),
                                              sharedStroke({.id = "b", .pageNumber = 2}),
                                              sharedStroke({.id = "c", .pageNumber = 1})})));
  EXPECT_EQ(pageIds(1), (QStringList{"a", "c"}));
  // Although "a" is the last to reach page 2, it comes before "b" there, because an update keeps
  // its place in the drawing order.
  ASSERT_TRUE(run(store->updatePathAsync("doc", {sharedStroke({.id = "a", .pageNumber = 2})})));
  EXPECT_EQ(pageIds(1), QStringList{"c"});
  EXPECT_EQ(pageIds(2), (QStringList{"a", "b"}));
  // The index 2 is "c", as the update above left the order a, b, c untouched. Its replacement "d"
  // takes over page 1.
  ASSERT_TRUE(run(store->replacePathAsync("doc", {sharedStroke({.id = "d", .pageNumber = 1})},
                                          {store->getDocumentDrawPath("doc")[2]})));
  EXPECT_EQ(pageIds(1), QStringList{"d"});
  ASSERT_EQ(idsOf(run(store->deletePathAsync("doc", {"b"}))), QStringList{"b"});
  EXPECT_EQ(pageIds(2), QStringList{"a"});
  // Rebuilds the pages from the stored rows; the same result shows that rows and memory agreed.
  run(store->reloadAsync());
  EXPECT_EQ(pageIds(1), QStringList{"d"});
  EXPECT_EQ(pageIds(2), QStringList{"a"});
  EXPECT_TRUE(pageIds(3).empty());
}

// A painter tells an unchanged page by its list: the store hands out the
// very list it gave while none of the page's strokes changed, and a new one
// after each change of them; a change on another page keeps it.
TEST_F(DrawControllerTest, APageKeepsItsListUntilOneOfItsStrokesChanges) {
  ASSERT_TRUE(run(store->addPathAsync("doc", {sharedStroke({.id = "a", .pageNumber = 1}),
                                              sharedStroke({.id = "b", .pageNumber = 2})})));
  const auto listOf = [&](qint64 page) { return store->getPageDrawPathListForPaint("doc", page); };
  using Change = std::function<bool()>;
  // Each entry holds a name, a change and whether page 1 must get a new list. The changes build on
  // one another: "c" must be added before it can be erased, and "d" before it can be moved to page
  // 2.
  const std::tuple<const char*, Change, bool> changes[] = {
      {"nothing", [] { return true; }, false},
      {"a stroke added to another page",
       [&] { return run(store->addPathAsync("doc", {sharedStroke({.id = "c", .pageNumber = 2})})); }, false},
      {"a stroke of another page erased", [&] { return !run(store->deletePathAsync("doc", {"c"})).empty(); }, false},
      {"a stroke added", [&] { return run(store->addPathAsync("doc", {sharedStroke({.id = "d", .pageNumber = 1})})); },
       true},
      {"a stroke updated",
       [&] { return run(store->updatePathAsync("doc", {sharedStroke({.id = "a", .pageNumber = 1})})); }, true},
      {"a stroke moved away",
       [&] { return run(store->updatePathAsync("doc", {sharedStroke({.id = "d", .pageNumber = 2})})); }, true},
      {"a stroke erased", [&] { return !run(store->deletePathAsync("doc", {"a"})).empty(); }, true},
  };
  for (const auto& [name, change, renewed] : changes) {
    const auto before = listOf(1);
    ASSERT_TRUE(change()) << name;
    const auto after = listOf(1);
    // Compares the lists by identity, not by content. Updating "a" leaves the ids a, d as they
    // were and still has to give a new list, or a painter would keep the old picture.
    EXPECT_EQ(after != before, renewed) << name;
    EXPECT_EQ(listOf(1), after) << name << ": asked again";
    EXPECT_EQ(idsOf(*after), idsOf(store->getPageDrawPath("doc", 1))) << name;
  }
  // "d" has moved away and "a" is erased, yet an empty page still has a list to look into.
  EXPECT_TRUE(listOf(1)->empty());
}

}  // namespace
