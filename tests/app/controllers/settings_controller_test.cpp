/*
 * Checks how the settings and the stroke prediction controller load, change and store their
 * values. Both are registered in the container and read a preferences store that belongs to the
 * test. Loading runs on after registration, so stored values have to be seeded first and the tests
 * wait before they look. Saves are tasks, and a test can start one and check the visible value
 * before letting it end.
 */
#include "controllers/settings_controller.h"
#include "controllers/stroke_prediction_controller.h"

#include "middlewares/local_storage.h"
#include "support/eventually.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "toolkit/di/container.h"

#include <gtest/gtest.h>

namespace {

using tk::test::eventually;
using tk::test::run;

class SettingsControllerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    tk::Container::instance().remove<SettingsController>(true);
    tk::Container::instance().remove<StrokePredictionController>(true);
  }
  static std::shared_ptr<tk::Preferences> store() { return tk::test::ScopedPreferences::store(); }
  template <typename T>
  std::shared_ptr<T> registered() {
    return tk::Container::instance().put(std::make_shared<T>(), true);
  }
  // An ASSERT in a helper leaves only the helper, so a failed seed marks the test as failed but
  // the test still goes on.
  static void seedString(const QString& key, const QString& value) { ASSERT_TRUE(run(store()->setString(key, value))); }
  static void seedDouble(const QString& key, double value) { ASSERT_TRUE(run(store()->setDouble(key, value))); }

  // As a member it outlives TearDown, so the controllers are removed while the store is still in
  // place.
  tk::test::ScopedPreferences _preferences;
};

TEST_F(SettingsControllerTest, AnEmptyStoreGivesTheDefaultsAndWritesNothing) {
  auto settings = registered<SettingsController>();
  auto prediction = registered<StrokePredictionController>();
  ASSERT_TRUE(eventually([&] { return !prediction->isLoading.value(); }, "the prediction load"));
  // The defaults would also show before anything was loaded. The pause gives the settings time to
  // load too, and gives an unwanted write time to appear before the keys are checked.
  QTest::qWait(20);
  EXPECT_EQ(settings->themeMode.value(), AppThemeModeSetting::light);
  EXPECT_TRUE(settings->canvasAutoInvertInDarkMode.value());
  EXPECT_EQ(settings->penCursorStyle.value(), PenCursorStyle::pencil);
  EXPECT_EQ(settings->shortcutGestureSettings.value(), ShortcutGestureSettings{});
  EXPECT_EQ(prediction->currentLevel(), StrokePredictionLevel::off);
  EXPECT_EQ(prediction->coefficient.value(), 0);
  EXPECT_TRUE(store()->keys().isEmpty());
}

TEST_F(SettingsControllerTest, StoredValuesAreLoadedAndTheCoefficientSnapsToItsLevel) {
  seedString("app_theme_mode", "dark");
  seedString("windows_pen_cursor_style", "crosshair");
  seedDouble("stroke_prediction_coefficient", 17.9);
  auto settings = registered<SettingsController>();
  auto prediction = registered<StrokePredictionController>();
  ASSERT_TRUE(eventually([&] { return !prediction->isLoading.value(); }, "the prediction load"));
  // The two controllers load independently, so the end of the prediction's load says nothing about
  // the cursor.
  ASSERT_TRUE(eventually([&] { return settings->penCursorStyle.value() == PenCursorStyle::crosshair; }, "the cursor"));
  EXPECT_EQ(settings->effectiveThemeMode(), AppThemeModeSetting::dark);
  // Only fixed levels are allowed: 17.9 becomes 12, both in the controller and, through the
  // write-back, in the store.
  EXPECT_EQ(prediction->coefficient.value(), 12);
  EXPECT_EQ(StrokePredictionController::currentValue(), 12);
  EXPECT_EQ(store()->getDouble("stroke_prediction_coefficient"), 12) << "written back";
}

// The free function and the static one are called with no controller registered, and have to
// answer with a default rather than fail.
TEST_F(SettingsControllerTest, WithoutControllersThePenIsAPencilAndNothingIsPredicted) {
  EXPECT_EQ(currentPenCursorStyle(), PenCursorStyle::pencil);
  EXPECT_EQ(StrokePredictionController::currentValue(), 0);
}

TEST_F(SettingsControllerTest, TheNewestPenCursorSaveDecidesTheStyle) {
  auto settings = registered<SettingsController>();
  // Both saves start before either ends, and the first one is finished last.
  auto first = settings->setPenCursorStyleAsync(PenCursorStyle::system);
  auto second = settings->setPenCursorStyleAsync(PenCursorStyle::crosshair);
  run(std::move(second));
  // The older save ends last here, and its end must not bring the system cursor back.
  run(std::move(first));
  EXPECT_EQ(settings->penCursorStyle.value(), PenCursorStyle::crosshair);
  EXPECT_EQ(currentPenCursorStyle(), PenCursorStyle::crosshair);
}

TEST_F(SettingsControllerTest, ThemeChangesShowAtOnceAndAreStored) {
  auto settings = registered<SettingsController>();
  std::vector<AppThemeModeSetting> seen;
  // The callback hears only changes, not the value present when subscribing; otherwise light would
  // come first in the list.
  auto subscription = settings->themeMode.subscribe([&](AppThemeModeSetting mode) { seen.push_back(mode); });
  auto save = settings->setAppThemeModeAsync(AppThemeModeSetting::dark);
  EXPECT_EQ(seen, std::vector{AppThemeModeSetting::dark}) << "before the save ends";
  run(std::move(save));
  EXPECT_EQ(store()->getString("app_theme_mode"), "dark");
}

TEST_F(SettingsControllerTest, PanelNavigationKeepsOrClearsTheSelectedGesture) {
  auto settings = registered<SettingsController>();
  // Read inside the panel's callback, which runs during the change. It proves that the gesture is
  // set before the panel switches, so a panel that opens at once finds its gesture.
  std::optional<ShortcutGestureKind> kindWhenPanelOpened;
  auto subscription = settings->panel.subscribe([&](SettingsPanel panel) {
    if (panel == SettingsPanel::shortcutGestureAction) kindWhenPanelOpened = settings->selectedShortcutGestureKind.value();
  });
  settings->openShortcutGestureAction(ShortcutGestureKind::threeFingerTap);
  EXPECT_EQ(kindWhenPanelOpened, ShortcutGestureKind::threeFingerTap);
  // Opening the gesture list leaves the selection alone, while both ways back, to the list and to
  // the settings, clear it.
  settings->openShortcutGestures();
  EXPECT_EQ(settings->selectedShortcutGestureKind.value(), ShortcutGestureKind::threeFingerTap);
  settings->backToShortcutGestures();
  EXPECT_EQ(settings->panel.value(), SettingsPanel::shortcutGestures);
  EXPECT_FALSE(settings->selectedShortcutGestureKind.value());
  settings->openShortcutGestureAction(ShortcutGestureKind::twoFingerTap);
  settings->backToSettings();
  EXPECT_EQ(settings->panel.value(), SettingsPanel::settings);
  EXPECT_FALSE(settings->selectedShortcutGestureKind.value());
}

TEST_F(SettingsControllerTest, ChoosingAGestureActionStoresTheSettingsEvenWhenUnchanged) {
  auto settings = registered<SettingsController>();
  run(settings->setShortcutGestureActionAsync(ShortcutGestureKind::threeFingerTap, ShortcutGestureAction::undo));
  EXPECT_EQ(settings->shortcutGestureSettings.value().threeFingerTap, ShortcutGestureAction::undo);
  // Takes away the stored copy while the controller still holds undo. If choosing the same action
  // again were skipped as no change, the key would stay missing.
  ASSERT_TRUE(run(store()->remove("shortcut_gesture_settings")));
  run(settings->setShortcutGestureActionAsync(ShortcutGestureKind::threeFingerTap, ShortcutGestureAction::undo));
  // Read through LocalStorage and not from the controller, whose value in memory would be undo
  // even without a write.
  EXPECT_EQ(run(LocalStorage::getShortcutGestureSettingsAsync()).threeFingerTap, ShortcutGestureAction::undo);
}

}  // namespace
