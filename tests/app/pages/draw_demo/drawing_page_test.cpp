/*
 * Drives a whole DrawingApp through synthetic input and checks what the page makes of it. Tablet
 * and mouse events are sent straight to the canvas and handled before the send returns, so a test
 * can read DrawingPageState, the buttons or a screenshot on the next line. Buttons and controls
 * are found by object name, which makes those names part of what the tests pin down. Steps within
 * a test build on each other: tool, colour and history carry over from one call to the next.
 */
#include "pages/draw_demo/drawing_app.h"
#include "pages/draw_demo/drawing_page.h"
#include "pages/draw_demo/opacity_control.h"
#include "routers/app_page.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QSlider>
#include <QTabletEvent>
#include <QToolButton>

#include "toolkit/nav/navigator.h"

namespace draw_demo {
namespace {

class DrawingPageTest : public ::testing::Test {
 protected:
  DrawingPageTest() {
    app.resize(900, 600);
    app.show();
  }

  DrawingPage& page() { return *app.home(); }
  const DrawingPageState& state() { return page().state(); }
  QWidget& canvas() { return *page().findChild<QWidget*>("drawingCanvas"); }
  QAbstractButton& button(const char* name) { return *page().findChild<QAbstractButton*>(name); }
  // Tool buttons are named after the enum's integer, so the type with value 2 is looked up as
  // "tool_2", and a reordered ToolType moves the names with it. The temporary byte array lives
  // until the lookup has ended.
  QAbstractButton& tool(ToolType type) { return button(QStringLiteral("tool_%1").arg(int(type)).toLatin1()); }

  void tablet(QEvent::Type type, QPointF position, double pressure) {
    const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    // The five zeros are tilt in x and y, tangential pressure, rotation and z.
    QTabletEvent event(type, &pen, position, canvas().mapToGlobal(position), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::LeftButton, buttons);
    QCoreApplication::sendEvent(&canvas(), &event);
  }

  // Takes at least one sample. Three samples become a press, two moves and a release at the last
  // position; the release carries pressure 0 and, as the pressure test's count of three points
  // shows, adds no point of its own.
  void penStroke(std::vector<std::pair<QPointF, double>> samples) {
    tablet(QEvent::TabletPress, samples.front().first, samples.front().second);
    for (size_t i = 1; i < samples.size(); ++i) tablet(QEvent::TabletMove, samples[i].first, samples[i].second);
    tablet(QEvent::TabletRelease, samples.back().first, 0);
  }

  void mouse(QEvent::Type type, QPointF position) {
    // A release reports no button held, while a move reports the left one whether or not a press
    // came before, so the page cannot tell an idle move by the event's buttons.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, canvas().mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas(), &event);
  }

  // Visibility is asked relative to the page, so the answer does not depend on the window being on
  // screen. Call it again after a tool click, since the result changes with the tool: one control
  // for the pen, two for the marker, none for the eraser or the line.
  std::vector<OpacityControl*> shownOpacityControls() {
    std::vector<OpacityControl*> shown;
    for (auto* control : page().findChildren<QWidget*>("opacityControl"))
      if (control->isVisibleTo(&page())) shown.push_back(static_cast<OpacityControl*>(control));
    return shown;
  }

  // Declared ahead of the app, hence destroyed after it: the events hold a pointer to this device.
  QPointingDevice pen{QStringLiteral("pen"), 41, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3};
  DrawingApp app;
};

TEST_F(DrawingPageTest, FirstOpenHasThePenAndNothingToUndoRedoOrDelete) {
  EXPECT_EQ(page().findChild<QLabel*>("drawingTitle")->text(), "画板 Demo");
  for (const char* name : {"undoButton", "redoButton", "deleteButton"}) EXPECT_FALSE(button(name).isEnabled()) << name;
  EXPECT_EQ(button("undoButton").toolTip(), "撤销");
  EXPECT_EQ(button("redoButton").toolTip(), "重做");
  EXPECT_EQ(button("deleteButton").toolTip(), "删除选中");
  EXPECT_EQ(shownOpacityControls().size(), 1u);
  EXPECT_FALSE(page().findChild<QWidget*>("eraserControl")->isVisibleTo(&page()));
  EXPECT_EQ(tool(ToolType::pen).toolTip(), "钢笔");
  EXPECT_EQ(tool(ToolType::select).toolTip(), "选择");
}

TEST_F(DrawingPageTest, APenStrokeKeepsTheTabletsPressureThroughTheCurve) {
  // Raw 0, 0.4 and 0.8 are stored as about 0.065, 0.532 and 1: the middle one lies halfway between
  // the others, and full pressure is reached before the pen reports 1.
  penStroke({{{100, 100}, 0.0}, {{140, 110}, 0.4}, {{180, 120}, 0.8}});
  ASSERT_EQ(state().strokes.size(), 1u);
  const auto& points = state().strokes[0]->points;
  ASSERT_EQ(points.size(), 3u);
  EXPECT_NEAR(points[0].pressure, 0.0646727, 1e-6);
  EXPECT_NEAR(points[1].pressure, 0.5323364, 1e-6);
  EXPECT_DOUBLE_EQ(points[2].pressure, 1);
  EXPECT_EQ(points[1].offset, QPointF(140, 110));
  EXPECT_TRUE(button("undoButton").isEnabled());
  const QImage shot = tk::test::screenshot(app, "drawing_page_pen_stroke");
  const QPoint onStroke = canvas().mapTo(&app, QPoint(140, 110));
  EXPECT_TRUE(tk::test::near(shot.pixel(onStroke), Qt::black, 60));
}

TEST_F(DrawingPageTest, ATapLeavesAnInvisibleStrokeThatCanBeUndone) {
  mouse(QEvent::MouseButtonPress, {50, 50});
  mouse(QEvent::MouseButtonRelease, {50, 50});
  ASSERT_EQ(state().strokes.size(), 1u);
  EXPECT_TRUE(button("undoButton").isEnabled());
  button("undoButton").click();
  EXPECT_TRUE(button("redoButton").isEnabled());
  // The press alone drops the redo history; the release is not needed for it.
  mouse(QEvent::MouseButtonPress, {60, 60});
  EXPECT_FALSE(button("redoButton").isEnabled());
  // A move with no pointer down draws nothing.
  mouse(QEvent::MouseButtonRelease, {60, 60});
  mouse(QEvent::MouseMove, {70, 70});
  EXPECT_EQ(state().strokes.back()->points.size(), 1u);
}

TEST_F(DrawingPageTest, ToolsShowTheirControls) {
  tool(ToolType::marker).click();
  EXPECT_EQ(state().strokeWidth, 15);
  ASSERT_EQ(shownOpacityControls().size(), 2u);
  EXPECT_EQ(shownOpacityControls()[0]->findChild<QLabel*>()->text(), "透明度: 125");
  tool(ToolType::eraser).click();
  EXPECT_EQ(state().strokeWidth, 20);
  EXPECT_EQ(state().strokeOpacity, 125);
  EXPECT_TRUE(shownOpacityControls().empty());
  auto* partial = page().findChild<QCheckBox*>("partialEraserSwitch");
  ASSERT_TRUE(partial->isVisibleTo(&page()));
  EXPECT_TRUE(partial->isChecked());
  partial->click();
  EXPECT_EQ(state().eraserMode, EraserMode::whole);
  tool(ToolType::line).click();
  EXPECT_TRUE(shownOpacityControls().empty());
}

TEST_F(DrawingPageTest, TheOpacitySliderGivesNoneOrFull) {
  QSlider* slider = shownOpacityControls().front()->slider();
  for (int action : {QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderPageStepAdd,
                     QAbstractSlider::SliderToMinimum, QAbstractSlider::SliderToMaximum}) {
    slider->triggerAction(QAbstractSlider::SliderAction(action));
    EXPECT_TRUE(state().strokeOpacity == 0 || state().strokeOpacity == 255) << state().strokeOpacity;
  }
  // The loop ended at the maximum, so this step has to change the value.
  slider->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(state().strokeOpacity, 0);
  EXPECT_EQ(shownOpacityControls().front()->findChild<QLabel*>()->text(), "透明度: 0");
}

TEST_F(DrawingPageTest, PaletteColoursTheNextStroke) {
  button("color_fff44336").click();
  EXPECT_TRUE(button("color_fff44336").isChecked());
  EXPECT_FALSE(button("color_ff000000").isChecked());
  penStroke({{{100, 100}, 0.5}, {{200, 100}, 0.5}});
  EXPECT_EQ(state().strokes.back()->color, 0xFFF44336);
}

TEST_F(DrawingPageTest, SelectingEnablesDeleteUntilAToolIsChosenAndClearingDisablesAll) {
  penStroke({{{100, 100}, 0.5}, {{200, 100}, 0.5}});
  penStroke({{{100, 300}, 0.5}, {{200, 300}, 0.5}});
  // Leaves one stroke to undo and one to redo, so that clearing at the end has both histories to
  // empty.
  button("undoButton").click();
  tool(ToolType::select).click();
  // With the select tool the pen draws a lasso; this rectangle from (80, 80) to (220, 120)
  // surrounds the remaining stroke at y 100.
  penStroke({{{80, 80}, 1}, {{220, 80}, 1}, {{220, 120}, 1}, {{80, 120}, 1}, {{80, 80}, 1}});
  EXPECT_TRUE(button("deleteButton").isEnabled());
  tk::test::screenshot(app, "drawing_page_selection");
  tool(ToolType::pen).click();
  EXPECT_FALSE(button("deleteButton").isEnabled());

  auto* menu = button("menuButton").findChild<QMenu*>();
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "清空画布");
  EXPECT_EQ(menu->actions()[0]->data().toString(), "clear");
  menu->actions()[0]->trigger();
  for (const char* name : {"undoButton", "redoButton", "deleteButton"}) EXPECT_FALSE(button(name).isEnabled()) << name;
}

TEST(DrawingRouteTest, ThePaintTestRouteOpensTheDrawingBoard) {
  tk::Container container;
  tk::Navigator navigator(AppPage::routes(), container);
  navigator.pushNamed(QStringLiteral("/paintTest"));
  EXPECT_EQ(navigator.currentRouteName(), "/paintTest");
  EXPECT_NE(navigator.findChild<QWidget*>("drawingPage"), nullptr);
}

}  // namespace
}  // namespace draw_demo
