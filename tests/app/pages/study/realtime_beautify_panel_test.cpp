/*
 * Checks the handwriting beautify panel, its font menu and its toolbar entry against a controller
 * that keeps everything in memory. The fixture opens the panel under a control in a real window;
 * tests then move sliders, click fonts or change the theme and read the controller's values and
 * its save count. That count separates a live change from a stored one, which is the main rule for
 * the sliders. Placement is a pure calculation and is tested without a window.
 */
#include "pages/study/realtime_beautify_panel.h"

#include "controllers/realtime_beautify_controller.h"
#include "pages/study/realtime_beautify_font_menu.h"
#include "pages/study/realtime_beautify_toolbar_entry.h"
#include "pages/study/study_detail_night_palette.h"
#include "pages/study/tool_slider_row.h"
#include "pages/study/tool_switch_row.h"
#include "pages/study/tool_setting_switch.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Keeps the values in memory and counts what would be stored.
class FakeBeautifyController : public RealtimeBeautifyController {
 public:
  // A QCoro task starts running when it is called, and these bodies never suspend, so the value is
  // already set when the call returns, even if nobody awaits the task. The tests rely on this when
  // they check right after a click.
  QCoro::Task<> setEnabledAsync(bool on) override {
    enabled.set(on);
    co_return;
  }
  QCoro::Task<> setFontFamilyAsync(QString family) override {
    // The setter's result tells whether the value changed, so choosing the current family again
    // does not count as a save.
    if (fontFamily.set(family)) ++saves;
    co_return;
  }
  // Leaves the save count alone, so a size that moves during a drag can be told from one that was
  // stored.
  QCoro::Task<> setFontSizeAsync(double size) override {
    fontSize.set(size);
    co_return;
  }
  QCoro::Task<> setCharSpacingAsync(double ratio) override {
    charSpacing.set(ratio);
    co_return;
  }
  QCoro::Task<> setUnifySizeAndSpacingAsync(bool flag) override {
    unifySizeAndSpacing.set(flag);
    co_return;
  }
  QCoro::Task<> saveSettingsAsync() override {
    ++saves;
    // Keeps the size as it was at the moment of saving, which shows that the save came after the
    // last change and not before it.
    storedFontSize = fontSize.value();
    co_return;
  }
  int saves = 0;
  double storedFontSize = 0;
};

class RealtimeBeautifyPanelTest : public ::testing::Test {
 protected:
  RealtimeBeautifyPanelTest() {
    window.resize(900, 600);
    AppTheme::apply(window, false);
    control = new QWidget(&window);
    control->setGeometry(700, 10, 44, 32);
    window.show();
  }
  RealtimeBeautifyPanel& openPanel() {
    // The panel is held by a plain pointer and never deleted here; it belongs to the window it is
    // built in. A second call would only redirect the pointer.
    panel = new RealtimeBeautifyPanel(window, controller, [this] { closed = true; });
    panel->showUnder(*control);
    QApplication::processEvents();
    return *panel;
  }
  ToolSliderRow& slider(const char* name) { return *panel->findChild<ToolSliderRow*>(name); }

  QWidget window;
  QWidget* control = nullptr;
  RealtimeBeautifyPanel* panel = nullptr;
  std::shared_ptr<FakeBeautifyController> controller = std::make_shared<FakeBeautifyController>();
  bool closed = false;
};

TEST(RealtimeBeautifyPanelPlacement, TheRightEdgeFollowsTheControlInsideTheWindow) {
  // The expected points follow from a panel 300 wide placed 8 below the control. In the first case
  // the right edge gives 700 + 44 - 300 = 444 and the bottom edge 10 + 32 + 8 = 50.
  struct Case {
    int windowWidth;
    QRect control;
    QPoint expected;
  } cases[] = {
      {900, {700, 10, 44, 32}, {444, 50}},
      // Near the left edge the panel starts 12 pixels in.
      {900, {20, 10, 44, 32}, {12, 50}},
      // Near the right edge it keeps 12 pixels too.
      {900, {880, 10, 44, 32}, {588, 50}},
      // Narrower than both margins and the panel: the left margin wins.
      {300, {200, 10, 44, 32}, {12, 50}},
  };
  // The third case would start at 880 + 44 - 300 = 624 but is held at 900 - 300 - 12 = 588. In the
  // last one that upper limit is -12, below the left margin, so the margin must be applied after
  // it to give 12.
  for (const Case& c : cases) EXPECT_EQ(RealtimeBeautifyPanel::placement(c.windowWidth, c.control), c.expected);
}

TEST_F(RealtimeBeautifyPanelTest, WithUnifyOffTheSlidersShowTheValuesAndDoNotReact) {
  openPanel();
  EXPECT_FALSE(slider("beautify_font_size").isEnabled());
  EXPECT_FALSE(slider("beautify_char_spacing").isEnabled());
  EXPECT_EQ(slider("beautify_font_size").valueText(), "20");
  EXPECT_EQ(slider("beautify_char_spacing").valueText(), "1.0");
  tk::test::saveShotsAtEachRatio(window, "beautify_panel_light");
  AppTheme::apply(window, true);
  QApplication::processEvents();
  // A switch to night while the panel is open recolours its texts, and the
  // inert rows stay muted against the live ones.
  EXPECT_TRUE(panel->findChild<QLabel*>("beautify_font_name")
                  ->styleSheet()
                  .contains(StudyDetailNightPalette::night().strongText.name()));
  const QLabel& sizeText = *slider("beautify_font_size").findChildren<QLabel*>().front();
  // The colour is looked up through the label's own foreground role, since a muted label may draw
  // with a role other than WindowText.
  EXPECT_NE(sizeText.palette().color(sizeText.foregroundRole()), window.palette().color(QPalette::WindowText));
  tk::test::saveShotsAtEachRatio(window, "beautify_panel_dark");
}

TEST_F(RealtimeBeautifyPanelTest, ADragMovesTheSizeLiveAndStoresItOnlyOnRelease) {
  // Set before the panel opens, because the sliders are disabled while sizes are not unified.
  controller->unifySizeAndSpacing.set(true);
  openPanel();
  QSlider& bar = slider("beautify_font_size").slider();
  ASSERT_TRUE(bar.isEnabled());
  // Marks the handle as held, so the four values that follow count as one drag. Letting go below
  // emits sliderReleased, and that is when the single save happens; the last step, 16, stands for
  // size 24.
  bar.setSliderDown(true);
  for (int step = 13; step <= 16; ++step) bar.setValue(step);
  EXPECT_DOUBLE_EQ(controller->fontSize.value(), 24);
  EXPECT_EQ(controller->saves, 0);
  bar.setSliderDown(false);
  EXPECT_EQ(controller->saves, 1);
  EXPECT_DOUBLE_EQ(controller->storedFontSize, 24);
}

TEST_F(RealtimeBeautifyPanelTest, TheFontMenuClosesOnAChoiceAndTheCurrentFamilyStoresNothing) {
  openPanel();
  panel->showFontMenu();
  ASSERT_NE(panel->fontMenu(), nullptr);
  tk::test::saveShotsAtEachRatio(window, "beautify_font_menu");
  // This family is the current one, so the click closes the menu without a save. The buttons are
  // found by an object name made of a prefix and the family name.
  panel->fontMenu()->findChild<QPushButton*>("beautify_font:CangErShuYuanTiW03")->click();
  EXPECT_EQ(panel->fontMenu(), nullptr);
  EXPECT_EQ(controller->saves, 0);
  panel->showFontMenu();
  panel->fontMenu()->findChild<QPushButton*>("beautify_font:LXGWWenKaiLite")->click();
  EXPECT_EQ(controller->fontFamily.value(), "LXGWWenKaiLite");
  EXPECT_EQ(controller->saves, 1);
  // A choice closes the menu only; the panel's own close callback has not run.
  EXPECT_FALSE(closed);
}

TEST(RealtimeBeautifyToolbarEntry, ATapSwitchesAndWithoutAControllerSaysSo) {
  QStringList messages;
  int hidden = 0;
  RealtimeBeautifyToolbarEntry missing(nullptr, nullptr, {.showMessage = [&](const QString& text) { messages << text; }});
  QTest::mouseClick(&missing, Qt::LeftButton);
  EXPECT_EQ(messages, QStringList({RealtimeBeautifyToolbarEntry::unavailable}));

  auto controller = std::make_shared<FakeBeautifyController>();
  RealtimeBeautifyToolbarEntry entry(nullptr, controller, {.hidePanel = [&] { ++hidden; }});
  // A child counts as visible only when its parents are shown, so without this the arrow would
  // report hidden even when switched on.
  entry.show();
  auto* arrow = entry.findChild<QToolButton*>("beautify_panel_arrow");
  EXPECT_FALSE(arrow->isVisible());
  QTest::mouseClick(&entry, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(controller->enabled.value());
  EXPECT_TRUE(arrow->isVisible());
  QTest::mouseClick(&entry, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(controller->enabled.value());
  // One call over both taps.
  EXPECT_EQ(hidden, 1);
}

}  // namespace
