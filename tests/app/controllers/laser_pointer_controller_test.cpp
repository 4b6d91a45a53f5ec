/*
 * Loads a LaserPointerController from a stored JSON document and checks how its values are
 * repaired, and when they are written back. The loaded helper plants the document, runs the
 * start-up and waits for it, and stored then shows what the row holds.
 */
#include "controllers/laser_pointer_controller.h"

#include "support/captured_log.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

class LaserPointerControllerTest : public ::testing::Test {
 protected:
  // The controller after loading the stored document.
  std::shared_ptr<LaserPointerController> loaded(const QString& document) {
    // An empty argument stores nothing, so the controller meets a missing row and not an empty
    // document.
    if (!document.isEmpty())
      run(ModuleSettingRepos().saveByModuleNameAsync(
          ModuleSetting("x", LaserPointerController::settingsModuleName, document)));
    auto settings = std::make_shared<LaserPointerController>();
    settings->onInit();
    run(settings->settingsLoadedAsync());
    return settings;
  }
  QString stored() {
    // Needs an existing row, as the result is used without a check.
    return run(ModuleSettingRepos().getByModuleNameAsync(LaserPointerController::settingsModuleName))->settingsData;
  }

  tk::test::TemporaryDataDirectory dataDir;
};

TEST_F(LaserPointerControllerTest, StoredValuesAreClampedAndUnknownModesReadAsLine) {
  // Width 40 is cut to 15 and duration 0.5 raised to 1. No palette index is stored, so slot 1 is
  // found by looking up the colour.
  const auto settings = loaded(R"({"mode":2,"strokeWidth":40,"durationSeconds":0.5,"color":4281558015})");
  EXPECT_EQ(settings->mode.value(), LaserPointerMode::line);
  EXPECT_EQ(settings->strokeWidth.value(), 15);
  EXPECT_EQ(settings->durationSeconds.value(), 1);
  EXPECT_EQ(settings->selectedPaletteIndex.value(), 1);
}

TEST_F(LaserPointerControllerTest, PalettesArePaddedOrCutToFiveAndHoldTheCurrentColour) {
  // Three colours are filled up to five, and 7, found in none of them, takes slot 0.
  auto settings = loaded(R"({"color":7,"paletteColors":[1,2,3],"selectedPaletteIndex":0})");
  PaletteColors expected = {7, 2, 3, 0xFFB629F4, 0xFF18D6D8};
  EXPECT_EQ(settings->paletteColors.value(), expected) << "a colour in no slot replaces the selected one";
  // Seven colours are cut to five. Colour 3 is already at index 2, so the selection moves there
  // and no slot changes.
  settings = loaded(R"({"color":3,"paletteColors":[1,2,3,4,5,6,7]})");
  expected = {1, 2, 3, 4, 5};
  EXPECT_EQ(settings->paletteColors.value(), expected);
  EXPECT_EQ(settings->selectedPaletteIndex.value(), 2);
}

TEST_F(LaserPointerControllerTest, MissingSettingsAreWrittenAndUnreadableOnesLeftAlone) {
  const auto settings = loaded({});
  EXPECT_EQ(settings->color.value(), LaserPointerController::defaultColor);
  EXPECT_EQ(tk::json::parse(stored()), settings->toMap());

  const QString unreadable = R"({"strokeWidth":"thick"})";
  // Created after the first load, so only warnings from the unreadable document are counted.
  tk::test::CapturedLog log;
  loaded(unreadable);
  EXPECT_EQ(stored(), unreadable);
  EXPECT_EQ(log.warnings.filter("加载激光笔设置失败").size(), 1);
}

TEST_F(LaserPointerControllerTest, SlidersSaveOnlyWhenReleased) {
  const auto settings = loaded({});
  // The plain setter leaves the row at the default 0.75; only the Async form writes the 3.
  settings->setStrokeWidth(3);
  EXPECT_EQ(tk::json::parse(stored()).at("strokeWidth"), 0.75);
  run(settings->setStrokeWidthAsync(3));
  EXPECT_EQ(tk::json::parse(stored()).at("strokeWidth"), 3.0);
  run(settings->replacePaletteSlotColorAsync(1, 9));
  EXPECT_EQ(settings->color.value(), 9u) << "the selected slot's new colour is the current one";
}

}  // namespace
