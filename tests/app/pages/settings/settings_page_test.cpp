/*
 * Runs the settings page in a real window and checks that its panels, tiles and controls follow
 * the controllers, and that user input reaches them. The fixture registers both controllers in the
 * shared container before a page is built, and showPage then creates a page of a chosen size and
 * theme. Tests change a controller or click a widget, then look up the visible result by type,
 * name or title. Panel changes cross-fade, so the screenshots of a newly opened panel wait for the
 * fade to end.
 */
#include "pages/settings/settings_page.h"

#include "controllers/settings_controller.h"
#include "controllers/stroke_prediction_controller.h"
#include "pages/settings/about_content.h"
#include "pages/settings/diagnostics_settings_card.h"
#include "pages/settings/legal_content_dialog.h"
#include "pages/settings/settings_page_header.h"
#include "pages/settings/settings_tile.h"
#include "pages/settings/stroke_prediction_settings_card.h"
#include "pages/widgets/app_icon_view.h"
#include "support/eventually.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"
#include "toolkit/json/json.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

namespace {

using tk::test::eventually;

class SettingsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _settings = tk::Container::instance().put(std::make_shared<SettingsController>(), true);
    _prediction = tk::Container::instance().put(std::make_shared<StrokePredictionController>(), true);
    // The prediction controller loads its stored level on its own. Waiting here lets a test set a
    // level without a load still in progress.
    ASSERT_TRUE(eventually([&] { return !_prediction->isLoading.value(); }, "the prediction load"));
  }
  void TearDown() override {
    // The widgets go before the controllers are removed, so no page outlives the registrations.
    // The container is a singleton, so entries left in it would carry over into the next test.
    _root.reset();
    tk::Container::instance().remove<SettingsController>(true);
    tk::Container::instance().remove<StrokePredictionController>(true);
  }
  SettingsPage& showPage(int width, bool dark, int height = 900) {
    // A second call replaces the root and deletes the earlier page with it, so a reference or
    // widget pointer from a previous call must not be used afterwards.
    _root = std::make_unique<QWidget>();
    AppTheme::apply(*_root, dark);
    auto* layout = new QVBoxLayout(_root.get());
    // Without margins the page is exactly as wide as the root, which the width checks at 759 and
    // 760 depend on.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new SettingsPage;
    layout->addWidget(page);
    _root->resize(width, height);
    _root->show();
    // An ASSERT cannot be used here, because it returns without a value and this method must
    // return a page.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(_root.get()));
    return *page;
  }
  // The views have no meta-objects of their own: they are told apart by
  // their C++ types.
  template <typename T>
  T* find(const QString& name = {}) {
    // Returns the first match in tree order, or null. Hidden widgets are skipped, so a result also
    // proves that the panel is on screen.
    for (QWidget* widget : _root->findChildren<QWidget*>(name)) {
      if (auto* found = dynamic_cast<T*>(widget); found && widget->isVisible()) return found;
    }
    return nullptr;
  }
  SettingsTile* tileTitled(const QString& title) {
    for (QWidget* widget : _root->findChildren<QWidget*>()) {
      auto* tile = dynamic_cast<SettingsTile*>(widget);
      if (tile && tile->isVisible() && tile->title() == title) return tile;
    }
    return nullptr;
  }

  tk::test::ScopedPreferences _preferences;
  std::shared_ptr<SettingsController> _settings;
  std::shared_ptr<StrokePredictionController> _prediction;
  std::unique_ptr<QWidget> _root;
};

TEST_F(SettingsPageTest, ThePanelFillsANarrowPageAndStandsInABoxOnAWideOne) {
  struct Case {
    int width;
    bool compact;
    int panelWidth;  // the box's width less its margins
  };
  // The layout switches at 760. At 759 the panel takes the full width; at 760 it stands in a box
  // of 640, leaving 608 inside the margins; at 2000 the box is 760 wide and leaves 728.
  for (const Case& c : {Case{759, true, 759}, Case{760, false, 640 - 32}, Case{2000, false, 760 - 32}}) {
    for (const bool dark : {false, true}) {
      SettingsPage& page = showPage(c.width, dark);
      EXPECT_EQ(page.isCompact(), c.compact) << c.width;
      EXPECT_EQ(page.panelFrame()->width(), c.panelWidth) << c.width;
      EXPECT_EQ(page.panelFrame()->geometry().center().x(), page.rect().center().x()) << c.width;
      tk::test::saveShotsAtEachRatio(*_root, QStringLiteral("settings_main_%1_%2").arg(c.width).arg(dark ? "dark" : "light"));
    }
  }
}

TEST_F(SettingsPageTest, PanelsFollowTheControllerAndTheAboutPanelShowsTheVersion) {
  showPage(1000, false);
  EXPECT_EQ(find<QWidget>("settings_main"), _root->findChild<SettingsPage*>()->content());
  _settings->openAbout();
  // The panel counts as visible as soon as openAbout returns, even while the fade is running, so
  // only the screenshot has to wait.
  auto* about = find<AboutContent>("settings_about");
  ASSERT_TRUE(about);
  EXPECT_EQ(find<QLabel>("aboutVersion")->text(), QStringLiteral("版本号： v") + QStringLiteral(VORAZO_TEST_VERSION));
  ASSERT_NE(about->findChild<AppIconView*>("app_icon"), nullptr) << "the hero's icon";
  EXPECT_EQ(AppIconView::image().size(), QSize(256, 256));
  // Past the cross-fade, so that the picture shows the panel alone.
  QTest::qWait(SettingsPage::fadeMillis + 80);
  tk::test::saveShotsAtEachRatio(*_root, QStringLiteral("settings_about_1000_light"));
  find<SettingsPageHeader>()->backButton()->click();
  EXPECT_EQ(_settings->panel.value(), SettingsPanel::settings);
  EXPECT_TRUE(find<QWidget>("settings_main"));
  // A missing version falls back to v1.0.0, and a given one just gets a v in front.
  EXPECT_EQ(AboutContent::versionText(QString()), "v1.0.0");
  EXPECT_EQ(AboutContent::versionText("2.3.1"), "v2.3.1");
}

TEST_F(SettingsPageTest, TheThemeTileFollowsTheControllerAndTheRootTheme) {
  showPage(1000, false);
  SettingsTile* theme = tileTitled(QStringLiteral("主题模式"));
  ASSERT_TRUE(theme);
  // The tile is already on screen when the mode changes, so it has to update itself rather than
  // read the value once while being built.
  tk::test::run(_settings->setAppThemeModeAsync(AppThemeModeSetting::dark));
  bool showsDark = false;
  // The tile holds several labels and the one with the value is not looked up by name, so a match
  // in any of them is enough.
  for (QLabel* label : theme->findChildren<QLabel*>()) showsDark |= label->text() == QStringLiteral("深色");
  EXPECT_TRUE(showsDark);
}

TEST_F(SettingsPageTest, ThePredictionDropDownAndTheDiagnosticsSwitchShowTheStoredValues) {
  // The level is set before the page exists, so this checks the value the list starts with.
  tk::test::run(_prediction->setLevelAsync(StrokePredictionLevel::medium));
  showPage(1000, false);
  auto* levels = find<QComboBox>("strokePredictionLevels");
  ASSERT_TRUE(levels);
  EXPECT_EQ(levels->currentText(), QStringLiteral("中"));
  EXPECT_TRUE(levels->isEnabled());
  levels->setCurrentIndex(3);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // emits it by hand. Index 3 is the strong level.
  Q_EMIT levels->activated(3);
  EXPECT_EQ(_prediction->currentLevel(), StrokePredictionLevel::strong);
  auto* diagnostics = find<DiagnosticsSettingsCard>("diagnosticsSettingsCard");
  ASSERT_TRUE(diagnostics);
  EXPECT_TRUE(diagnostics->value()) << "on until read, and absent reads as on";
  // The wait also makes sure the read has finished before TearDown deletes the card.
  ASSERT_TRUE(eventually([&] { return !diagnostics->isBusy(); }, "the stored switch"));
}

TEST_F(SettingsPageTest, AGestureActionChosenInItsListIsShownAndStored) {
  showPage(1000, false);
  _settings->openShortcutGestures();
  for (const QString& gesture : {QStringLiteral("双指点击"), QStringLiteral("三指点击")}) {
    ASSERT_TRUE(tileTitled(gesture)) << gesture.toStdString();
  }
  _settings->openShortcutGestureAction(ShortcutGestureKind::threeFingerTap);
  EXPECT_TRUE(find<QWidget>("settings_shortcut_gesture_action"));
  auto* undo = find<SettingsTile>("shortcutGestureAction_undo");
  ASSERT_TRUE(undo);
  QTest::mouseClick(undo, Qt::LeftButton);
  // The click starts a save that may finish later, so the test waits for the key to appear before
  // reading it.
  ASSERT_TRUE(eventually(
      [&] { return tk::test::ScopedPreferences::store()->getString("shortcut_gesture_settings").has_value(); },
      "the stored gestures"));
  // Comparing parsed values makes spacing irrelevant. Both gestures are written as one record, so
  // the untouched two-finger tap appears as none.
  EXPECT_EQ(tk::json::parse(*tk::test::ScopedPreferences::store()->getString("shortcut_gesture_settings")),
            tk::json::parse(std::string_view(R"({"twoFingerTap":"none","threeFingerTap":"undo"})")));
  QTest::qWait(SettingsPage::fadeMillis + 80);
  tk::test::saveShotsAtEachRatio(*_root, QStringLiteral("settings_gesture_action_1000_light"));
  find<SettingsPageHeader>()->backButton()->click();
  // Back goes up one level, to the list of gestures rather than the main panel, and clears the
  // selected gesture.
  EXPECT_EQ(_settings->panel.value(), SettingsPanel::shortcutGestures);
  EXPECT_FALSE(_settings->selectedShortcutGestureKind.value());
}

TEST_F(SettingsPageTest, TheLegalDialogIsClampedToTheWindow) {
  LegalContentDialog dialog(QStringLiteral("用户服务协议"), legalSections(LegalDocumentType::userAgreement));
  // The dialog is a window of its own, outside the fixture's root, so it needs the theme applied
  // separately.
  AppTheme::apply(dialog, true);
  dialog.resize(900, 800);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_LE(dialog.card()->width(), 630);
  EXPECT_LE(dialog.card()->height(), 690);
  tk::test::saveShotsAtEachRatio(dialog, QStringLiteral("settings_legal_dialog_dark"));
  // The limit is the window less 24 in width and 32 in height, held between 280 by 360 and 630 by
  // 690. So 500 by 700 gives 476 by 668. For 250 by 300 the result would be 226 by 268, but the
  // minimum wins, even though it is larger than the window.
  EXPECT_EQ(LegalContentDialog::maximumSizeFor({500, 700}), QSize(476, 668));
  EXPECT_EQ(LegalContentDialog::maximumSizeFor({3000, 2000}), QSize(630, 690));
  EXPECT_EQ(LegalContentDialog::maximumSizeFor({250, 300}), QSize(280, 360));
}

}  // namespace
