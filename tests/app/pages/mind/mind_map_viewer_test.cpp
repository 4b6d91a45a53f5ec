/*
 * Shows a mind map viewer over a small stored map and checks how its view is placed, zoomed,
 * locked and saved. The map controller holds the current transform and outlives the viewer, so a
 * viewer can be closed and another opened on the same view. Changes to the transform start saves
 * that run on in the background, into one JSON text keyed by map id. The tests therefore wait for
 * those saves, or run one more after them, before reading the stored text or taking the fixture
 * down.
 */
#include "pages/mind/mind_map_viewer.h"

#include "../command/fake_card_controller.h"
#include "../command/registered_fake.h"
#include "app/database/repos_test_fixture.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "database/repos/study_visual_info_repos.h"
#include "pages/command/command_manager.h"
#include "pages/mind/mind_map_canvas_area.h"
#include "support/eventually.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"

#include <QDateTime>
#include <QWheelEvent>

namespace mind_map_viewer_test {

using tk::test::eventually;
using tk::test::run;

// Three cards, two of them under the first, in a shown viewer.
class MindMapViewerTest : public ReposTest {
 protected:
  void SetUp() override {
    maps->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    // The controllers are registered before a viewer is made, and removed after it is gone.
    tk::Container::instance().put<MindMapController>(maps);
    tk::Container::instance().put<CommandManager>(std::make_shared<CommandManager>());
    // The views are stored in this row's mindMapPosition, so it has to exist before a view is
    // saved.
    ASSERT_TRUE(run(StudyVisualInfoRepos().insertAsync(StudyVisualInfo{.id = "v", .studySetId = "set"})));
    run(maps->initAsync());
    // The root comes first in the list, because the other two look it up as their parent.
    for (const QString id : {"root", "left", "right"}) {
      auto card = cards->addCard("card-" + id, {"content-" + id}, EPickType::textInput);
      card->contents.front()->content.pickText = "卡片 " + id;
      card->card.title = QStringList{"标题 " + id};
      card->card.color = 0xFFFF9800;
      auto node = std::make_shared<MindNode>();
      node->record.id = id;
      node->record.studySetId = "set";
      node->record.mindMapId = maps->currentMindmap->id;
      node->record.cardId = "card-" + id;
      const auto parent = id == "root" ? nullptr : maps->nodes().at("root");
      ASSERT_TRUE(run(maps->addNodeAndChildrenAsync(parent, node, 0, 0, std::nullopt)));
    }
  }
  void TearDown() override {
    viewer.reset();
    // The saves of the view run on after the viewer; the database runs its
    // queries in order, so one more save ends after them.
    run(maps->saveCurrentViewStateAsync());
    tk::Container::instance().remove<CommandManager>(true);
    tk::Container::instance().remove<MindMapController>(true);
  }
  void show() {
    viewer = std::make_unique<MindMapViewer>(nullptr, [this](const QString& text) { notices << text; });
    viewer->resize(900, 640);
    viewer->show();
    // The view is placed after the widget is shown; a test that set its own transform earlier
    // could have it overwritten.
    ASSERT_TRUE(eventually([&] { return maps->viewPositioned; }, "the view placed"));
  }
  QString storedView() {
    return QString::fromStdString(query("SELECT mindMapPosition FROM StudyVisualInfos")[0].at("mindMapPosition").get<std::string>());
  }
  // One notch is an angle of 120, and Control is held down. The event is delivered directly, so
  // its effect can be checked as soon as this returns.
  void wheel(int notches) {
    const QPointF at(450, 300);
    QWheelEvent event(at, viewer->canvasArea()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewer->canvasArea(), &event);
  }

  RegisteredFake<PdfCardController, FakeCardController> cards;
  std::shared_ptr<MindMapControllerImpl> maps =
      std::make_shared<MindMapControllerImpl>(StudySet{.id = "set", .name = "s", .dir = "s"});
  std::unique_ptr<MindMapViewer> viewer;
  QStringList notices;
};

TEST_F(MindMapViewerTest, TheMapIsFittedOnFirstShowAndAZoomIsSavedAndShownInTheBadge) {
  show();
  const auto bounds = run(maps->resolveContentBoundsAsync());
  ASSERT_TRUE(bounds);
  // A fitted view shows the whole content, so the visible part of the canvas must contain its
  // bounds.
  EXPECT_TRUE(maps->viewPortCanvasRect()->contains(*bounds));
  const double before = InfiniteCanvasController::zoomOf(maps->transformationController.value());
  wheel(1);
  EXPECT_GT(InfiniteCanvasController::zoomOf(maps->transformationController.value()), before);
  ASSERT_TRUE(viewer->zoomOverlay().stateOf(0));
  EXPECT_TRUE(viewer->zoomOverlay().stateOf(0)->visible);
  ASSERT_TRUE(eventually([&] { return storedView().contains(maps->currentMindmap->id); }, "the saved view"));

  // A new viewer on the same controller keeps the view as it is.
  const QTransform view = maps->transformationController.value();
  viewer.reset();
  show();
  EXPECT_EQ(maps->transformationController.value(), view);
}

TEST_F(MindMapViewerTest, ALockedZoomIgnoresTheWheelAndFavouritesAndAFavouriteScalesAboutTheOrigin) {
  show();
  maps->transformationController.set(QTransform(2.834645669291339, 0, 0, 2.834645669291339, 30, 40));
  viewer->_applyMindMapUnifiedZoom(2);
  // Zoom 1 is a scale of 2.834645669291339, so zoom 2 doubles it. The offset of 30, 40 stays,
  // which keeps the map's origin at the same place in the widget.
  EXPECT_EQ(maps->transformationController.value(), QTransform(2 * 2.834645669291339, 0, 0, 2 * 2.834645669291339, 30, 40));
  viewer->zoomOverlay().toggleLock(0);
  const QTransform locked = maps->transformationController.value();
  // Either call would change the scale of an unlocked view: the wheel would zoom in and the
  // favourite would go back from 2 to 1.
  wheel(2);
  viewer->_applyMindMapUnifiedZoom(1);
  EXPECT_EQ(maps->transformationController.value(), locked);
  EXPECT_TRUE(viewer->zoomOverlay().stateOf(0)->locked);
}

TEST_F(MindMapViewerTest, Shots) {
  for (const bool dark : {false, true}) {
    show();
    AppTheme::apply(*viewer, dark);
    maps->selectNode("left", false);
    viewer->canvasArea()->update();
    tk::test::saveShotsAtEachRatio(*viewer, QStringLiteral("mind_map_viewer_%1").arg(dark ? "dark" : "light"));
    viewer.reset();
    // Lets the saves of the closed viewer finish before the next one opens on the same controller.
    run(maps->saveCurrentViewStateAsync());
  }
}

TEST_F(MindMapViewerTest, AnotherMapShowsItsOwnStoredViewAndTheViewLeftBehindIsSavedUnderItsMap) {
  ASSERT_TRUE(run(MindMapRepos().insertAsync(
      MindMap{.id = "second", .studySetId = "set", .name = "第二", .creationTime = QDateTime::currentDateTime().addDays(1)},
      *database())));
  run(maps->reloadAsync());
  // Stores a view for a map that is not the current one, by naming its id.
  ASSERT_TRUE(run(maps->saveViewMatrixSnapshotAsync(QTransform(2, 0, 0, 2, 5, 6), QStringLiteral("second"))));
  show();
  // Taken before the switch, since currentMindmap then points at the second map.
  const QString first = maps->currentMindmap->id;
  maps->transformationController.set(QTransform(3, 0, 0, 3, 1, 1));
  // The save is still under way when the map is switched, so it has to be stored under the map it
  // was made for and not the one current when it ends.
  ASSERT_TRUE(viewer->isSavingMatrix());
  ASSERT_TRUE(run(maps->switchMindMapAsync("second")));
  ASSERT_TRUE(eventually([&] { return maps->transformationController.value() == QTransform(2, 0, 0, 2, 5, 6); },
                         "the second map's own view"));
  ASSERT_TRUE(eventually([&] { return !viewer->isSavingMatrix(); }, "the saves settled"));
  // Without an id the view goes to the current map, now the second. Queries run in order, so once
  // this one ends the earlier saves are in the row.
  run(maps->saveViewMatrixSnapshotAsync(QTransform(2, 0, 0, 2, 5, 6)));
  const tk::Json views = tk::json::parse(storedView().toStdString());
  // The matrix is stored as a flat list: index 0 is the horizontal scale and index 12 the x
  // offset, so the view 3, 0, 0, 3, 1, 1 begins with 3.
  EXPECT_EQ(views.at(first.toStdString()).at(0).get<double>(), 3.0);
  EXPECT_EQ(views.at("second").at(12).get<double>(), 5.0);
  EXPECT_EQ(views.at("second").at(0).get<double>(), 2.0);
}

}  // namespace mind_map_viewer_test
