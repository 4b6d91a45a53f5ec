/*
 * Exercises an InfiniteCanvasControllerImpl through fake viewports, a recording document
 * controller and a real temporary database. The fixture's show registers a viewport whose matrix
 * and size live in its maps; the controller moves the view by changing that matrix, then hands it
 * to the documents to be saved. Configurations take another path, from the repository into a cache
 * that raises a revision and repaints on change. The last tests need no fixture, as they check how
 * starting matrices are built from stored or given values.
 */
#include "controllers/infinite_canvas_controller_impl.h"

#include "app/database/test_database.h"
#include "support/fake_document_controller.h"
#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"
#include "toolkit/sqlite/sqlite_worker.h"
#include "base/state_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tk::test::database;
using tk::test::run;

// Stands in for the document controller and keeps each saved matrix in call order, so tests can
// count the saves and compare the values.
class SavingDocuments : public FakeDocumentController {
 public:
  QCoro::Task<void> saveMatrixSnapshotAsync(QString filePathName, QTransform matrix) override {
    saved.emplace_back(filePathName, matrix);
    co_return;
  }
  std::vector<std::pair<QString, QTransform>> saved;
};

class InfiniteCanvasControllerImplTest : public ::testing::Test {
 protected:
  // The body runs after the member initialisers, so canvases already holds documents when the
  // study set is filled in.
  InfiniteCanvasControllerImplTest() { documents->studySet = StudySet{.id = "s", .name = "s", .dir = "s"}; }

  // A viewport of the given size showing the matrix, registered by owner.
  void show(const QString& scope, int index, QTransform matrix, QSizeF size, const void* owner = nullptr) {
    // The registration keeps a pointer to this map entry. Entries of a std::map stay where they
    // are when others are added, so earlier registrations remain valid.
    matrices[{scope, index}].set(matrix);
    sizes[{scope, index}] = size;
    // The size is looked up on each call, so a later show with the same key is seen by a callback
    // registered earlier. Without an owner given, the fixture itself is the owner.
    canvases->registerViewport({.transformationController = &matrices[{scope, index}],
                                .viewportSize = [this, scope, index] { return sizes[{scope, index}]; },
                                .onRepaint = [this, scope] { repainted << scope; },
                                .owner = owner ? owner : this},
                               scope, index);
  }
  QTransform matrix(const QString& scope, int index) { return matrices[{scope, index}].value(); }
  // Counts every row in the table and not just those of one canvas, so a duplicate under any name
  // would show.
  qint64 configRows() {
    return run(database()->query("SELECT COUNT(*) AS n FROM InfiniteCanvasConfigs"))[0]["n"].get<qint64>();
  }

  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedRecordingSink journal;
  std::shared_ptr<SavingDocuments> documents = std::make_shared<SavingDocuments>();
  std::shared_ptr<InfiniteCanvasControllerImpl> canvases =
      std::make_shared<InfiniteCanvasControllerImpl>(StudySet{.id = "s", .name = "s", .dir = "s"}, documents);
  std::map<std::pair<QString, int>, tk::Rx<QTransform>> matrices;
  std::map<std::pair<QString, int>, QSizeF> sizes;
  QStringList repainted;
};

// Scale 1 with the canvas origin in the middle of an 800 by 600 viewport: the scene point at
// sceneOffset on both axes lands on (400, 300).
const QTransform kZoomOne = QTransform::fromTranslate(400 - InfiniteCanvasController::sceneOffset,
                                                      300 - InfiniteCanvasController::sceneOffset);

TEST_F(InfiniteCanvasControllerImplTest, TwoConcurrentLoadsOfANewCanvasMakeOneRowAndShareTheConfiguration) {
  // The controller is a parameter and not a capture. A coroutine copies its parameters into its
  // frame, while captures stay in the lambda object and would depend on its lifetime.
  auto both = [](std::shared_ptr<InfiniteCanvasControllerImpl> canvases) -> QCoro::Task<std::pair<InfiniteCanvasConfig, InfiniteCanvasConfig>> {
    // Both calls are made before either is awaited. Awaiting the first at once would let the
    // second find a finished configuration and never meet the race.
    auto first = canvases->ensureConfigAsync("c.canvas");
    auto second = canvases->ensureConfigAsync("c.canvas");
    auto a = co_await std::move(first);
    auto b = co_await std::move(second);
    co_return std::pair(a, b);
  };
  const auto [a, b] = run(both(canvases));
  EXPECT_EQ(a.backgroundStyle, InfiniteCanvasBackgroundStyle::lightDot);
  EXPECT_EQ(a.filePathName, b.filePathName);
  EXPECT_EQ(configRows(), 1);
  ASSERT_TRUE(canvases->getConfig("c.canvas"));
  // The cached configuration answers without the repository.
  EXPECT_EQ(run(canvases->ensureConfigAsync("c.canvas")).studySetId, "s");
}

TEST_F(InfiniteCanvasControllerImplTest, AConfigurationThatCannotBeStoredFailsAndTheNextCallTriesAgain) {
  // The trigger makes each insert fail inside the database, so the real error path of the
  // repository is taken.
  run(database()->execute("CREATE TRIGGER refuse BEFORE INSERT ON InfiniteCanvasConfigs BEGIN "
                          "SELECT RAISE(ABORT, 'refused'); END"));
  try {
    run(canvases->ensureConfigAsync("c.canvas"));
    FAIL() << "expected a StateError";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("创建zeri配置失败: c.canvas"));
  }
  // With the trigger gone the same call succeeds, which shows that the failure was not cached for
  // the canvas.
  run(database()->execute("DROP TRIGGER refuse"));
  EXPECT_EQ(run(canvases->ensureConfigAsync("c.canvas")).filePathName, "c.canvas");
}

TEST_F(InfiniteCanvasControllerImplTest, TheSameBackgroundWritesNothingAndAChangeRepaintsTheCanvas) {
  show("c.canvas", 0, kZoomOne, {800, 600});
  // lightDot is what a new canvas starts with, so this succeeds as no change, even though no
  // configuration was asked for before.
  EXPECT_TRUE(run(canvases->updateBackgroundStyleAsync("c.canvas", InfiniteCanvasBackgroundStyle::lightDot)));
  EXPECT_TRUE(repainted.isEmpty());
  // Taken after the first update, so anything that loading the configuration did to the revision
  // is left out of the comparison.
  const qint64 before = canvases->configRevision.value();
  EXPECT_TRUE(run(canvases->updateBackgroundStyleAsync("c.canvas", InfiniteCanvasBackgroundStyle::squareGrid)));
  EXPECT_GT(canvases->configRevision.value(), before);
  EXPECT_EQ(repainted, QStringList{"c.canvas"});
  EXPECT_EQ(canvases->getConfig("c.canvas")->backgroundStyle, InfiniteCanvasBackgroundStyle::squareGrid);
}

TEST_F(InfiniteCanvasControllerImplTest, ZoomStepsAreClampedAndKeepTheCentreThenSave) {
  struct Case {
    double from;
    bool in;
    double expected;
  };
  // The first two starts lie so close to the limits that one step has to stop exactly at the
  // limit. The third has room and shows the plain step, from 1.0 to 1.2.
  for (const Case& c : {Case{20.0, true, InfiniteCanvasController::maxZoom},
                        Case{0.15, false, InfiniteCanvasController::minZoom}, Case{1.0, true, 1.2}}) {
    const QPointF centre = InfiniteCanvasController::canvasToScene({10, 20});
    // Qt applies the left factor first: the chosen point moves to the origin, is scaled there, and
    // then goes to (400, 300). It therefore sits in the middle of the viewport at any zoom.
    const QTransform start = QTransform::fromTranslate(-centre.x(), -centre.y()) *
                             QTransform::fromScale(c.from, c.from) * QTransform::fromTranslate(400, 300);
    show("c.canvas", 0, start, {800, 600});
    run(canvases->zoomDocumentAsync("c.canvas", 0, c.in));
    EXPECT_NEAR(InfiniteCanvasController::zoomOf(matrix("c.canvas", 0)), c.expected, 1e-12) << c.from;
    // The same scene point must still map to the middle, which holds only if the zoom is made
    // about the viewport's centre and not its corner.
    const QPointF stays = matrix("c.canvas", 0).map(centre);
    EXPECT_NEAR(stays.x(), 400, 1e-6);
    EXPECT_NEAR(stays.y(), 300, 1e-6);
  }
  // One save for each of the three cases, including the two that were clamped.
  EXPECT_EQ(documents->saved.size(), 3u);
}

TEST_F(InfiniteCanvasControllerImplTest, CentringOnAnEmptyRectangleFitsTheDefaultSquareOrKeepsTheZoom) {
  show("c.canvas", 0, QTransform::fromScale(2, 2), {720, 1440});
  // An empty rectangle has no extent to fit, so a default one is used: zoom 2 becomes 1, and the
  // canvas origin lands at half the size, (720 / 2, 1440 / 2) = (360, 720).
  run(canvases->centerOnCanvasRectAsync("c.canvas", QRectF(), 0));
  EXPECT_NEAR(InfiniteCanvasController::zoomOf(matrix("c.canvas", 0)), 1.0, 1e-12);
  const QPointF origin = matrix("c.canvas", 0).map(InfiniteCanvasController::canvasToScene({0, 0}));
  EXPECT_NEAR(origin.x(), 360, 1e-6);
  EXPECT_NEAR(origin.y(), 720, 1e-6);
  // Registers again to bring back zoom 2, which the first call has changed.
  show("c.canvas", 0, QTransform::fromScale(2, 2), {720, 1440});
  // The last argument asks to keep the zoom, so a 10 by 10 rectangle is only centred and not
  // enlarged to fill the view.
  run(canvases->centerOnCanvasRectAsync("c.canvas", QRectF(0, 0, 10, 10), 0, true));
  EXPECT_NEAR(InfiniteCanvasController::zoomOf(matrix("c.canvas", 0)), 2.0, 1e-12);
}

TEST_F(InfiniteCanvasControllerImplTest, PullingUpMovesTheContentUpByMostOfTheHeight) {
  show("c.canvas", 0, kZoomOne, {800, 600});
  run(canvases->pullDocumentAsync("c.canvas", true, 0));
  // A pull moves by 0.8 of the height, 600 * 0.8 = 480. Moving the content up lowers dy.
  EXPECT_NEAR(matrix("c.canvas", 0).dy(), kZoomOne.dy() - 480, 1e-9);
  ASSERT_EQ(documents->saved.size(), 1u);
  EXPECT_EQ(documents->saved[0].second, matrix("c.canvas", 0));
}

TEST_F(InfiniteCanvasControllerImplTest, AViewportOfZeroSizeIgnoresViewportOperations) {
  // Only the width is zero, so one missing side is enough to make the viewport unusable, as before
  // its first layout.
  show("c.canvas", 0, kZoomOne, {0, 600});
  run(canvases->zoomDocumentAsync("c.canvas", 0, true));
  run(canvases->centerOnCanvasRectAsync("c.canvas", QRectF(0, 0, 5, 5), 0));
  run(canvases->pullDocumentAsync("c.canvas", false, 0));
  EXPECT_EQ(matrix("c.canvas", 0), kZoomOne);
  EXPECT_FALSE(canvases->getViewportCenterInCanvas("c.canvas", 0));
  EXPECT_TRUE(documents->saved.empty());
  // The matrix can still be read, because it depends on the registration and not on the size.
  // Index 1 was never registered and gives nothing.
  EXPECT_TRUE(canvases->getViewportMatrix("c.canvas", 0));
  EXPECT_FALSE(canvases->getViewportMatrix("c.canvas", 1));
}

TEST_F(InfiniteCanvasControllerImplTest, AViewRemovesOnlyTheRegistrationItMade) {
  // Only the addresses of these two count: they serve as distinct owners.
  int older = 0;
  int newer = 0;
  show("c.canvas", 0, kZoomOne, {800, 600}, &older);
  show("c.canvas", 0, kZoomOne, {800, 600}, &newer);
  // The newer view has taken over the same slot, so the older one's late removal must not touch
  // it.
  canvases->unregisterViewport("c.canvas", 0, &older);
  EXPECT_TRUE(canvases->getViewportMatrix("c.canvas", 0));
  // Registering also places callbacks with the document controller, and they must live and vanish
  // together with the viewport.
  ASSERT_TRUE(documents->viewportCallbacks.find("c.canvas", 0));
  canvases->unregisterViewport("c.canvas", 0, &newer);
  EXPECT_FALSE(canvases->getViewportMatrix("c.canvas", 0));
  EXPECT_FALSE(documents->viewportCallbacks.find("c.canvas", 0));
}

TEST_F(InfiniteCanvasControllerImplTest, TheDocumentViewsZoomCallbackStepsTheCanvas) {
  show("c.canvas", 0, kZoomOne, {800, 600});
  const auto* callbacks = documents->viewportCallbacks.find("c.canvas", 0);
  ASSERT_TRUE(callbacks && callbacks->zoom);
  // The callback returns nothing to await, so the new zoom is expected to be there as soon as it
  // returns.
  callbacks->zoom(true);
  EXPECT_NEAR(InfiniteCanvasController::zoomOf(matrix("c.canvas", 0)), 1.2, 1e-12);
  // Emptied so that only the repaint asked for by refresh is counted.
  repainted.clear();
  callbacks->refresh();
  EXPECT_EQ(repainted, QStringList{"c.canvas"});
}

TEST_F(InfiniteCanvasControllerImplTest, TheCentreOfTheViewportIsFoundInCanvasMillimetres) {
  show("c.canvas", 0, kZoomOne, {800, 600});
  // Goes backwards through the matrix: the middle (400, 300) leads to the scene point at
  // sceneOffset, which is (0, 0) on the canvas.
  const auto centre = canvases->getViewportCenterInCanvas("c.canvas", 0);
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->x(), 0, 1e-9);
  EXPECT_NEAR(centre->y(), 0, 1e-9);
}

TEST_F(InfiniteCanvasControllerImplTest, ReloadClearsTheHighlightOfADeletedDocument) {
  // The reload checks the highlight against this list, so the file named here keeps its highlight
  // and one not listed loses it.
  documents->listed = {StudyDocument{.filePathName = "kept.canvas"}};
  canvases->showSearchHighlight(QRectF(0, 0, 1, 1), "kept.canvas");
  run(canvases->reloadAsync());
  EXPECT_TRUE(canvases->searchHighlight.value());
  canvases->showSearchHighlight(QRectF(0, 0, 1, 1), "gone.canvas");
  run(canvases->reloadAsync());
  EXPECT_FALSE(canvases->searchHighlight.value());
}

TEST(InfiniteCanvasMatrixTest, AStoredViewIsUsedOnlyWhenFiniteInvertibleAndInsideTheZoomRange) {
  const QSizeF size(800, 600);
  // With no stored view the canvas origin is placed in the middle of the viewport, and each
  // rejected matrix below must give this same result.
  const QTransform fallback = InfiniteCanvasController::buildInitialMatrix(size, std::nullopt);
  EXPECT_EQ(fallback.map(InfiniteCanvasController::canvasToScene({0, 0})), QPointF(400, 300));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    QTransform stored;
    bool used;
  };
  // The limit itself is still accepted. Scales 30 and 0.01 lie outside the range, scale 0 cannot
  // be inverted, and the last matrix is not finite.
  for (const Case& c : {Case{QTransform::fromScale(3, 3).translate(-10, 5), true},
                        Case{QTransform::fromScale(InfiniteCanvasController::maxZoom, InfiniteCanvasController::maxZoom), true},
                        Case{QTransform::fromScale(30, 30), false}, Case{QTransform::fromScale(0.01, 0.01), false},
                        Case{QTransform::fromScale(0, 0), false}, Case{QTransform(nan, 0, 0, 1, 0, 0), false}}) {
    EXPECT_EQ(InfiniteCanvasController::buildInitialMatrix(size, c.stored), c.used ? c.stored : fallback)
        << c.stored.m11();
  }
}

TEST(InfiniteCanvasMatrixTest, ACardCanvasShowsItsOriginAtTheGivenOffsetAndAnUnusableScaleIsOne) {
  // The scale turns canvas units into pixels: 10 units to the right give 10 * 2.834645669291339 =
  // 28.34645669291339.
  const QTransform real = InfiniteCanvasController::createCardCanvasInitialMatrix({0, 0}, 2.834645669291339);
  EXPECT_EQ(real.map(InfiniteCanvasController::canvasToScene({0, 0})), QPointF(0, 0));
  EXPECT_NEAR(real.map(InfiniteCanvasController::canvasToScene({10, 0})).x(), 28.34645669291339, 1e-9);
  // Zero, NaN and a negative scale are all replaced by 1, so canvas point (1, 1) with offset (5,
  // 7) lands on (6, 8).
  for (const double scale : {0.0, std::numeric_limits<double>::quiet_NaN(), -2.0}) {
    const QTransform m = InfiniteCanvasController::createCardCanvasInitialMatrix({5, 7}, scale);
    EXPECT_EQ(m.map(InfiniteCanvasController::canvasToScene({1, 1})), QPointF(6, 8));
  }
}

}  // namespace
