/*
 * Opens the brush and eraser setting panels over a real DrawController and checks that widgets and
 * settings follow one another. The tests set values on the controller, open a panel on the shared
 * host, work its sliders, slots or buttons and read the controller back. Slider moves and slot
 * clicks take effect at once, while a picked colour and the pen box button finish later and are
 * waited for. The controller's settings must be loaded before a panel opens, which the fixture's
 * constructor sees to.
 */
#include "pages/study/brush_setting_panel.h"

#include "controllers/draw_controller.h"
#include "pages/study/eraser_setting_panel.h"
#include "pages/study/palette_color_picker.h"
#include "pages/study/palette_color_slot.h"
#include "pages/study/tool_panel_host.h"
#include "pages/study/tool_slider_row.h"
#include "pages/study/tool_setting_switch.h"
#include "pages/study/tool_switch_row.h"
#include "support/child_widgets.h"
#include "support/eventually.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"
#include "theme/app_theme.h"
#include "toolkit/ui/overlay_host.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

class SettingPanelTest : public ::testing::Test {
 protected:
  SettingPanelTest() {
    draw->onInit();
    run(draw->settingsLoadedAsync());
    window.resize(1000, 800);
    new tk::OverlayHost(window);
    window.show();
  }
  ~SettingPanelTest() override {
    panels.hide();
    // Members are destroyed after this body, so turning the event loop here lets pending closes
    // and deletions run while the window and controller still exist.
    for (int turn = 0; turn < 10; ++turn) QTest::qWait(5);
  }

  BrushSettingPanel& openBrush(DrawToolType tool, std::optional<QString> penBoxPenId = std::nullopt) {
    return *BrushSettingPanel::show(panels, draw, window.mapToGlobal(QPoint(500, 40)), tool, penBoxPenId);
  }
  static std::vector<ToolSliderRow*> sliders(QWidget& panel) { return childWidgets<ToolSliderRow>(panel); }
  static std::vector<PaletteColorSlot*> slots(QWidget& panel) {
    // A slot dropped with deleteLater stays a child until that event is delivered; delivering it
    // first keeps old slots out of the list. Fetch the slots again after a click, as the panel may
    // have replaced them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return childWidgets<PaletteColorSlot>(panel);
  }

  tk::test::TemporaryDataDirectory dataDir;
  std::shared_ptr<DrawController> draw = std::make_shared<DrawController>(StudySet{.id = "set", .name = {}, .dir = {}});
  QWidget window;
  // Declared after window, which it is built on, so it is destroyed first.
  ToolPanelHost panels{window};
};

TEST_F(SettingPanelTest, EachToolHasItsOwnSlidersAndShowsStoredValuesAsTheyAre) {
  struct Case {
    DrawToolType tool;
    std::vector<QString> texts;
  };
  // 127 of 255 is 49.8 percent and shows as 49%, so the text is cut, not rounded. The width of 12
  // lies past the slider's end, yet its text still gives the stored value.
  draw->markerSetting.opacity.set(127);
  draw->markerSetting.strokeWidth.set(12);
  const std::vector<Case> cases{{DrawToolType::pen, {"0.50mm", "60%", "75%", "40%"}},
                                {DrawToolType::ballPointPen, {"0.50mm"}},
                                {DrawToolType::marker, {"12.00mm", "49%"}}};
  for (const Case& c : cases) {
    BrushSettingPanel& panel = openBrush(c.tool);
    std::vector<QString> texts;
    for (ToolSliderRow* row : sliders(panel)) texts.push_back(row->valueText());
    EXPECT_EQ(texts, c.texts) << drawToolTypeText(c.tool).toStdString();
  }
  const ToolSliderRow& width = *sliders(*childWidgets<BrushSettingPanel>(*panels.panel()).front()).front();
  EXPECT_EQ(width.slider().value(), width.slider().maximum()) << "a width beyond the range shows at its end";
}

TEST_F(SettingPanelTest, AMoveOnAPenBoxPensPanelIsStoredInThePenAtOnce) {
  run(draw->selectPenBoxPenAsync("factory_pen_red_5"));
  BrushSettingPanel& panel = openBrush(DrawToolType::pen, QString("factory_pen_red_5"));
  // Position 38 is 2.00mm on the width slider, and the move has to reach both the tool's setting
  // and the selected pen at the front of the pen box.
  sliders(panel).front()->slider().setValue(38);
  EXPECT_DOUBLE_EQ(draw->penSetting.strokeWidth.value(), 2);
  EXPECT_DOUBLE_EQ(draw->penBoxPens.value().front().strokeWidth, 2);
  EXPECT_EQ(sliders(panel).front()->valueText(), "2.00mm");
}

TEST_F(SettingPanelTest, ThePaletteShowsSixSlotsAndTheSelectedOneOpensThePicker) {
  draw->ballPointPenSetting.paletteColors.set({0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006,
                                               0xFF000007, 0xFF000008});
  BrushSettingPanel& panel = openBrush(DrawToolType::ballPointPen);
  ASSERT_EQ(slots(panel).size(), 6u);
  // The first click on a slot selects it; a click on the slot already selected opens the picker,
  // so index 2 is clicked twice.
  slots(panel)[2]->click();
  EXPECT_EQ(draw->ballPointPenSetting.selectedPaletteIndex.value(), 2);
  EXPECT_EQ(draw->ballPointPenSetting.color.value(), 0xFF000003u);
  EXPECT_TRUE(slots(panel)[2]->isSelectedSlot());
  EXPECT_EQ(panels.paletteColorPicker(), nullptr);

  slots(panel)[2]->click();
  PaletteColorPicker* picker = panels.paletteColorPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->workingColor().rgba(), 0xFF000003u);
  picker->hexField().setText("#ff8800");
  picker->confirm();
  ASSERT_TRUE(tk::test::eventually([&] { return draw->ballPointPenSetting.color.value() == 0xFFFF8800u; },
                                   "the picked colour"));
  EXPECT_EQ(draw->ballPointPenSetting.paletteColors.value()[2], 0xFFFF8800u);
  EXPECT_EQ(slots(panel)[2]->color(), QColor::fromRgba(0xFFFF8800));
}

TEST_F(SettingPanelTest, ThePenBoxButtonAddsOrRemovesThePenAndClosesThePanel) {
  openBrush(DrawToolType::marker).findChild<QPushButton*>("brush_pen_box_button")->click();
  ASSERT_TRUE(tk::test::eventually([&] { return !panels.isOpen(); }, "the panel to close"));
  // Four pens are there at the start: the button adds a fifth at the end and selects it, and with
  // that pen's id passed to the panel the same button takes it away again.
  ASSERT_EQ(draw->penBoxPens.value().size(), 5u);
  const PenBoxPen added = draw->penBoxPens.value().back();
  EXPECT_EQ(added.toolType, DrawToolType::marker);
  EXPECT_EQ(draw->selectedPenBoxId.value(), added.id);

  openBrush(DrawToolType::marker, added.id).findChild<QPushButton*>("brush_pen_box_button")->click();
  ASSERT_TRUE(tk::test::eventually([&] { return !panels.isOpen(); }, "the panel to close"));
  EXPECT_EQ(draw->penBoxPens.value().size(), 4u);
  EXPECT_FALSE(draw->selectedPenBoxId.value());
}

TEST_F(SettingPanelTest, TheSensitivityRowFollowsThePressureEraserSwitch) {
  EraserSettingPanel& panel = *EraserSettingPanel::show(panels, draw, window.mapToGlobal(QPoint(500, 40)));
  ToolSliderRow* sensitivity = sliders(panel)[1];
  EXPECT_FALSE(sensitivity->isHidden());
  ToolSwitchRow* pressure = childWidgets<ToolSwitchRow>(panel).front();
  pressure->toggle().click();
  EXPECT_FALSE(draw->autoSwitchToEraser.value());
  EXPECT_TRUE(sensitivity->isHidden());
  pressure->toggle().click();
  EXPECT_FALSE(sensitivity->isHidden());
  sliders(panel)[0]->slider().setValue(190);
  EXPECT_DOUBLE_EQ(draw->eraserSetting.eraserRadius.value(), 20);
  panel.findChild<QPushButton*>("eraser_mode_whole")->click();
  EXPECT_EQ(draw->eraserSetting.eraserMode.value(), EraserMode::whole);
}

TEST_F(SettingPanelTest, APanelTakesTheThemeOfItsWindow) {
  // The theme is set before the panel opens, so the rows must take it up as they are built.
  AppTheme::apply(window, true);
  BrushSettingPanel& panel = openBrush(DrawToolType::pen);
  for (ToolSliderRow* row : sliders(panel)) EXPECT_TRUE(AppTheme::isDark(row->palette()));
}

}  // namespace
