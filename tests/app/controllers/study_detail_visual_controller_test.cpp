/*
 * Checks how StudyDetailVisualController divides the window among the document, mind-map and card
 * views. Visibility and ratios are kept in one StudyVisualInfos row per study set, and a view's
 * width is its ratio of the available width. Tests open a controller at a given width, toggle or
 * drag views, then compare ratios, widths and the stored row. Saves started by toggling are not
 * awaited, so a test must call settle() before it reads the row.
 */
#include "controllers/study_detail_visual_controller.h"

#include "app/database/repos_test_fixture.h"

namespace {

using tk::test::run;

class StudyDetailVisualControllerTest : public ReposTest {
 protected:
  // The stored layout is loaded before the width is reported. The set id is fixed, so a second
  // open in the same test finds the row of the first.
  std::shared_ptr<StudyDetailVisualController> open(double width) {
    auto controller = std::make_shared<StudyDetailVisualController>(StudySet{.id = "set", .name = "set", .dir = "set"});
    run(controller->_inialVisualInfoAsync());
    controller->handleResize(width);
    return controller;
  }
  tk::Json row() { return query("SELECT * FROM StudyVisualInfos WHERE studySetId = 'set'").front(); }
  // Lets the saves started without waiting reach the database.
  void settle() { run(database()->query("SELECT 1", {})); }
};

TEST_F(StudyDetailVisualControllerTest, AFirstVisitShowsOnlyTheDocumentAtFullWidth) {
  const auto controller = open(1200);
  const tk::Json stored = row();
  EXPECT_EQ(stored["documentVisible"], 1);
  EXPECT_EQ(stored["mindMapVisible"], 0);
  EXPECT_EQ(stored["cardVisible"], 0);
  EXPECT_EQ(stored["documentRate"], 1.0);
  EXPECT_EQ(controller->visibleViews(), std::vector<ViewType>{ViewType::document});
}

TEST_F(StudyDetailVisualControllerTest, TogglingSharesTheWidthAndKeepsTheMindMapsOwnColumns) {
  const auto controller = open(1400);
  // Changes the row behind the controller's back. The saves that follow must write only their own
  // columns, or this value would be lost.
  execute("UPDATE StudyVisualInfos SET mindMapPosition = '{\"m\":[1]}'");
  controller->toggleView(ViewType::cards);
  // Cards take 0.2 of 1400, which is 280, and leave 1120. With the mind map added, the other two
  // get 0.4 each; hiding the cards again brings them to 0.5.
  EXPECT_DOUBLE_EQ(controller->viewWidth(ViewType::cards), 280);
  EXPECT_DOUBLE_EQ(controller->viewWidth(ViewType::document), 1120);
  controller->toggleView(ViewType::mindMap);
  EXPECT_DOUBLE_EQ(controller->_viewRatios(ViewType::document), 0.4);
  EXPECT_DOUBLE_EQ(controller->_viewRatios(ViewType::mindMap), 0.4);
  settle();
  EXPECT_EQ(row()["cardRate"], 0.2);
  EXPECT_EQ(row()["mindMapPosition"], "{\"m\":[1]}") << "written meanwhile by the mind-map view";
  controller->toggleView(ViewType::cards);
  EXPECT_DOUBLE_EQ(controller->_viewRatios(ViewType::mindMap), 0.5);
}

TEST_F(StudyDetailVisualControllerTest, TheLastVisibleViewStaysAndTellsWhy) {
  const auto controller = open(1200);
  QStringList warnings;
  auto watch = controller->warning.connect([&](const QString& message) { warnings << message; });
  controller->toggleView(ViewType::document);
  EXPECT_TRUE(controller->isVisible(ViewType::document));
  EXPECT_EQ(warnings, QStringList{"至少需要保持一个视图可见"});
}

TEST_F(StudyDetailVisualControllerTest, ColumnWidthsStayPositiveAtAnyWindowWidth) {
  // At the 200 minimum three views need 600, so the first three widths cannot hold them and the
  // minimum has to give way. The drags exceed any of these widths in both directions.
  for (const double width : {100.0, 280.0, 350.0, 3000.0}) {
    // Makes each round a first visit instead of starting from the previous round's ratios.
    execute("DELETE FROM StudyVisualInfos");
    const auto controller = open(width);
    controller->toggleView(ViewType::cards);
    controller->toggleView(ViewType::mindMap);
    controller->adjustViewWidth(ViewType::document, -5000);
    controller->adjustViewWidth(ViewType::mindMap, 5000);
    double sum = 0;
    for (ViewType view : controller->visibleViews()) {
      EXPECT_GT(controller->viewWidth(view), 0) << "at width " << width;
      sum += controller->_viewRatios(view);
    }
    EXPECT_NEAR(sum, 1, 1e-9) << "at width " << width;
  }
}

TEST_F(StudyDetailVisualControllerTest, ADividerDragStopsAtTheMinimumWidth) {
  const auto controller = open(1000);
  controller->toggleView(ViewType::mindMap);
  // Asks for more than the mind map can give up, so it stops at 200 and the document gets the
  // other 800 of 1000.
  controller->adjustViewWidth(ViewType::document, 450);
  EXPECT_DOUBLE_EQ(controller->viewWidth(ViewType::mindMap), 200);
  EXPECT_DOUBLE_EQ(controller->viewWidth(ViewType::document), 800);
  controller->adjustViewWidth(ViewType::mindMap, 100);
  EXPECT_DOUBLE_EQ(controller->viewWidth(ViewType::mindMap), 200) << "the last view has no divider after it";
}

TEST_F(StudyDetailVisualControllerTest, ReportsOfNoUsableWidthAreIgnored) {
  const auto controller = open(900);
  // NaN fails every ordered comparison and infinity is greater than zero, so a plain check for
  // width <= 0 would let both through.
  for (const double width : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    controller->handleResize(width);
    EXPECT_EQ(controller->availableWidth(), 900);
  }
}

TEST_F(StudyDetailVisualControllerTest, SingleViewModeShowsOneViewAtATime) {
  const auto controller = open(800);
  controller->toggleView(ViewType::cards);
  controller->updateSingleViewMode(true);
  // Of the two visible views the document stays. Toggling in this mode switches to the chosen view
  // instead of adding it.
  EXPECT_EQ(controller->visibleViews(), std::vector<ViewType>{ViewType::document});
  controller->toggleView(ViewType::mindMap);
  EXPECT_EQ(controller->visibleViews(), std::vector<ViewType>{ViewType::mindMap});
}

}  // namespace
