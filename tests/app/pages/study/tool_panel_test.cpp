/*
 * Checks where a tool panel may lie over its overlay and how its host opens and closes it. The
 * layout cases are pure arithmetic on an anchor, a screen and a placement. The host tests show
 * panels with fixed layout numbers in a real window and read the widgets back. Closed widgets go
 * away through posted events, so tests that look for their deletion flush those first.
 */
#include "pages/study/tool_panel_host.h"
#include "pages/study/tool_panel_layout.h"

#include "toolkit/ui/overlay_host.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Placement = BrushSettingPanelPlacement;

ToolPanelScreen desktop(double width, double height, double paddingTop = 0, double paddingBottom = 0) {
  return {.overlaySize = QSizeF(width, height), .screenHeight = height, .paddingTop = paddingTop,
          .paddingBottom = paddingBottom};
}

// The phone flag changes the distances: 30 from the bottom, 2 under the anchor and 120 of height
// kept, so the low anchor gives 720 - 30 - 120 = 570.
ToolPanelScreen phone(double width, double height, double paddingBottom) {
  ToolPanelScreen screen = desktop(width, height, 0, paddingBottom);
  screen.phone = true;
  return screen;
}

TEST(ToolPanelLayoutTest, PanelsStayInsideTheOverlayAndClearOfItsBottom) {
  struct Case {
    const char* name;
    ToolPanelScreen screen;
    QPointF anchor;
    Placement placement;
    ToolPanelLayout expected;
  };
  // Below an anchor the panel is centred, 15 under it and 12 clear of the bottom: 40 + 15 = 55 and
  // 720 - 12 - 55 = 653. The sides keep 16, so an overlay 300 wide leaves 268, while one 100 wide
  // still gets 120. A low anchor moves the panel up until 160 of height fit: 708 - 160 = 548.
  // Beside an anchor it starts 22 to the right, with half of the 240 passed below above the
  // anchor: 300 - 120 = 180.
  const std::vector<Case> cases{
      {"centred under the anchor", desktop(1280, 720), {640, 40}, Placement::belowAnchor, {490, 55, 300, 653}},
      {"near the right edge", desktop(1000, 720), {990, 40}, Placement::belowAnchor, {684, 55, 300, 653}},
      {"near the left edge", desktop(1000, 720), {5, 40}, Placement::belowAnchor, {16, 55, 300, 653}},
      {"an overlay 332 wide", desktop(332, 720), {300, 40}, Placement::belowAnchor, {16, 55, 300, 653}},
      {"a narrow overlay", desktop(300, 720), {250, 40}, Placement::belowAnchor, {16, 55, 268, 653}},
      {"a very narrow overlay", desktop(100, 720), {50, 40}, Placement::belowAnchor, {16, 55, 120, 653}},
      {"a low anchor", desktop(1280, 720), {640, 700}, Placement::belowAnchor, {490, 548, 300, 160}},
      {"a low anchor over a bottom bar", desktop(1280, 720, 0, 40), {640, 700}, Placement::belowAnchor,
       {490, 508, 300, 160}},
      {"a bottom inset of 45 % counts as none", desktop(1280, 720, 0, 324), {640, 700}, Placement::belowAnchor,
       {490, 548, 300, 160}},
      {"a phone keeps 30 from the bottom whatever its inset", phone(1280, 720, 200), {640, 700},
       Placement::belowAnchor, {490, 570, 300, 120}},
      {"a phone opens just under the anchor", phone(1280, 720, 0), {640, 40}, Placement::belowAnchor,
       {490, 42, 300, 648}},
      {"beside an anchor near the top", desktop(1280, 720, 24), {70, 30}, Placement::rightOfAnchor,
       {92, 36, 300, 672}},
      {"beside an anchor halfway down", desktop(1280, 720), {70, 300}, Placement::rightOfAnchor,
       {92, 180, 300, 528}},
      {"an overlay smaller than the screen ignores the top inset",
       {.overlaySize = QSizeF(1280, 700), .screenHeight = 720, .paddingTop = 24}, {70, 30}, Placement::rightOfAnchor,
       {92, 12, 300, 676}},
      {"a short overlay keeps 80 of height", desktop(1280, 100), {640, 40}, Placement::belowAnchor,
       {490, 12, 300, 80}},
  };
  for (const Case& c : cases) {
    const ToolPanelLayout layout = resolveToolPanelLayout(c.anchor, c.screen, 240, c.placement);
    EXPECT_EQ(layout, c.expected) << c.name << ": " << layout.left << ", " << layout.top << ", " << layout.width
                                  << ", " << layout.maxHeight;
  }
}

class ToolPanelHostTest : public ::testing::Test {
 protected:
  ToolPanelHostTest() {
    window.resize(1000, 700);
    overlays = new tk::OverlayHost(window);
    window.show();
  }

  QWidget* showPanel(const QString& text) {
    return host->show(new QLabel(text), {.left = 100, .top = 100, .width = 300, .maxHeight = 400});
  }
  QWidget* layer() const {
    const auto shown = overlays->overlays();
    return shown.empty() ? nullptr : shown.back();
  }

  QWidget window;
  tk::OverlayHost* overlays;
  // Built before the constructor body adds the overlay host, so it cannot have looked that up at
  // construction.
  std::unique_ptr<ToolPanelHost> host = std::make_unique<ToolPanelHost>(window);
};

TEST_F(ToolPanelHostTest, OpeningAPanelClosesTheOneThatIsOpen) {
  QPointer<QWidget> first = showPanel("first");
  QPointer<QWidget> second = showPanel("second");
  // No event loop runs here, so queued deletions are carried out by hand; the guarded pointer then
  // turns null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(host->panel(), second);
  EXPECT_EQ(overlays->overlays().size(), 1u);
  EXPECT_EQ(second->geometry().topLeft(), QPoint(100, 100));
  EXPECT_EQ(second->width(), 300);
}

TEST_F(ToolPanelHostTest, APressOutsideThePanelClosesItAndAPressInsideDoesNot) {
  QWidget* panel = showPanel("panel");
  // The panel's geometry serves as a point in the layer, which holds while the panel is the
  // layer's direct child.
  QTest::mousePress(layer(), Qt::LeftButton, {}, panel->geometry().center());
  EXPECT_TRUE(host->isOpen());
  QTest::mousePress(layer(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_FALSE(host->isOpen());
  EXPECT_TRUE(overlays->overlays().empty());
}

TEST_F(ToolPanelHostTest, ABodyTallerThanTheLayoutAllowsScrollsInsideTheLargestHeight) {
  auto* body = new QWidget;
  body->setMinimumHeight(900);
  QWidget* panel = host->show(body, {.left = 16, .top = 12, .width = 300, .maxHeight = 500});
  EXPECT_EQ(panel->height(), 500);
}

TEST_F(ToolPanelHostTest, ThePaneGoingClosesItsPanel) {
  showPanel("panel");
  // Guarded, because the layer is destroyed after the host goes, while the window lives on.
  QPointer<QWidget> shown = layer();
  host.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shown.isNull());
}

}  // namespace
