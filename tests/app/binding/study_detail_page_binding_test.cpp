/*
 * Opens study workspaces through a real Navigator with the application's routes and checks which
 * controllers end up in the shared container. Pushing the detail route with a study set registers
 * controllers for that set, a second push replaces them, and a pop releases them. Some of them go
 * on loading after the push, so tests wait for the load before they check its result.
 */
#include "binding/study_detail_page_binding.h"

#include "controllers/auto_extract_style_controller.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller_impl.h"
#include "controllers/mind_map_controller.h"
#include "controllers/pdf_card_controller_impl.h"
#include "controllers/pdf_layout_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "pages/study/state_machine/page_tool_factory.h"
#include "pages/study/state_machine/tool_base.h"
#include "routers/app_page.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"
#include "toolkit/nav/navigator.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// One text serves as id, name and directory, which is enough to tell two workspaces apart.
StudySet studySet(const QString& id) { return {.id = id, .name = id, .dir = id}; }

class StudyDetailPageBindingTest : public ::testing::Test {
 protected:
  // The body runs before the members are destroyed, so loads end and the dependencies are cleared
  // while the navigator and the data directory still exist.
  ~StudyDetailPageBindingTest() override {
    // The workspace's mind maps write their master map while they load: the
    // load ends before the test's database goes.
    try {
      if (container().isRegistered<MindMapController>()) run(container().find<MindMapController>()->initAsync());
    } catch (...) {
      // A failed load writes nothing more either.
    }
    StudyDetailPageBinding::clearDetailDependencies();
  }

  static tk::Container& container() { return tk::Container::instance(); }
  // The workspace's stroke store, made now, with its settings loaded.
  static std::shared_ptr<DrawController> drawController() {
    auto controller = container().find<DrawController>();
    run(controller->settingsLoadedAsync());
    return controller;
  }

  tk::test::TemporaryDataDirectory dataDir;
  tk::Navigator navigator{AppPage::routes(), container()};
};

TEST_F(StudyDetailPageBindingTest, TheCardStoreOfTheStudySetIsLoadedWithTheWorkspaceAndGoesWithIt) {
  navigator.pushNamed("/study/detail", studySet("A"));
  // Registered under the interface; the cast shows that the real implementation is behind it.
  const auto cards = std::dynamic_pointer_cast<PdfCardControllerImpl>(container().find<PdfCardController>());
  ASSERT_TRUE(cards);
  run(cards->initAsync());
  EXPECT_EQ(cards->debugCardCount(), 0);
  navigator.pushNamed("/study/detail", studySet("B"));
  // The test still holds the first store, so a new one cannot reuse its address and the comparison
  // is sound.
  EXPECT_NE(container().find<PdfCardController>(), cards) << "the next workspace loads a store of its own";
  // One pop is enough: opening B had already dropped A's store, so nothing is registered although
  // A's route lies below.
  navigator.pop();
  EXPECT_FALSE(container().isRegistered<PdfCardController>());
}

TEST_F(StudyDetailPageBindingTest, EachWorkspaceGetsFreshControllersForItsStudySet) {
  navigator.pushNamed("/study/detail", studySet("A"));
  EXPECT_TRUE(container().isRegistered<DrawController>());
  const auto first = drawController();
  EXPECT_EQ(first->currentSet().id, "A");

  // A second workspace opened over a stale one: the stale controllers go first.
  navigator.pushNamed("/study/detail", studySet("B"));
  // The pointer held here lets the test ask the old controller after the container has let go of
  // it.
  EXPECT_TRUE(first->isClosed());
  const auto second = drawController();
  EXPECT_EQ(second->currentSet().id, "B");

  navigator.pop();
  EXPECT_FALSE(container().isRegistered<DrawController>()) << "released with the route that registered it";
  EXPECT_TRUE(second->isClosed());
}

TEST_F(StudyDetailPageBindingTest, TheWorkspaceHasThePageControllersOfItsStudySet) {
  navigator.pushNamed("/study/detail", studySet("A"));
  const auto objects = std::dynamic_pointer_cast<DrawObjectControllerImpl>(container().find<DrawObjectController>());
  ASSERT_TRUE(objects);
  EXPECT_EQ(objects->currentSet().id, "A");
  // Waits for the load to end; a revision of 1 afterwards shows that the objects were not loaded a
  // second time.
  run(objects->ensureLoadedAsync());
  EXPECT_EQ(objects->drawObjectRevision.value(), 1) << "loaded once";
  EXPECT_EQ(container().find<PdfLayoutController>()->currentSet().id, "A");
  const auto tools = container().find<PdfToolController>();
  ASSERT_TRUE(tools->currentTool.value());
  EXPECT_EQ(tools->currentTool.value()->kind(), PageToolKind::extraction) << "the workspace starts extracting";
  EXPECT_TRUE(container().find<PageToolFactory>()->canMake(PageToolKind::extraction));
  EXPECT_TRUE(container().isRegistered<AutoExtractStyleController>());
  EXPECT_TRUE(container().isRegistered<ContinuousExtractController>());
  navigator.pushNamed("/study/detail", studySet("B"));
  EXPECT_TRUE(tools->isClosed()) << "the next workspace starts with a tool host of its own";
}

TEST_F(StudyDetailPageBindingTest, AnArgumentThatNamesNoStudySetChangesNothing) {
  // Put in by hand to show the order of work: the argument has to be checked before stale
  // controllers are cleared, or a bad push would close a workspace that is still in use.
  const auto stale = container().put(std::make_shared<DrawController>(studySet("old")));
  // A try block instead of EXPECT_THROW, because the message is checked as well; ADD_FAILURE is
  // reached only if nothing was thrown.
  try {
    navigator.pushNamed("/study/detail", 42);
    ADD_FAILURE() << "an int names no study set";
  } catch (const std::invalid_argument& error) {
    EXPECT_TRUE(QString(error.what()).startsWith("Unsupported study set route arguments: ")) << error.what();
  }
  EXPECT_EQ(container().find<DrawController>(), stale);
  EXPECT_FALSE(stale->isClosed());
  EXPECT_EQ(navigator.routeCount(), 0);
  // The hand-made controller loads its settings too, and that load has to end before the data
  // directory goes.
  run(stale->settingsLoadedAsync());
}

}  // namespace
