/*
 * Computes where a tool panel goes, in overlay coordinates. ToolPanelScreen::of gathers sizes,
 * insets and device type from the live widgets, and resolveToolPanelLayout works from those
 * numbers alone. The vertical limits come first, because the top is clamped between them and the
 * height is what remains below it.
 */
#include "pages/study/tool_panel_layout.h"

#include "middlewares/local_storage.h"
#include "pages/widgets/window_safe_area.h"
#include "toolkit/ui/overlay_host.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// An inset counts only while it is a plausible bar, under 45 % of the height.
double usableInset(double inset, double height) { return inset > 0 && height > 0 && inset < 0.45 * height ? inset : 0; }

// Leaves 16 at each side: an overlay 280 wide gives 248, one 400 wide gives 300, and below 152 the
// floor of 120 holds.
double panelWidth(double overlayWidth) {
  return overlayWidth > 332 ? 300 : std::clamp(overlayWidth - 32, 120.0, 300.0);
}

}  // namespace

ToolPanelScreen ToolPanelScreen::of(const QWidget& context) {
  const QWidget* window = context.window();
  ToolPanelScreen screen{.overlaySize = QSizeF(tk::OverlayHost::coveredArea(context).size()), .phone = LocalStorage::getDeviceType() == EDeviceType::phone};
  if (screen.overlaySize.isEmpty()) {
    const QScreen* shown = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (shown) screen.overlaySize = QSizeF(shown->size());
  }
  // The panels' overlay covers the window, which is the app's screen.
  screen.screenHeight = screen.overlaySize.height();
  // The shell frames its pages in a safe area right under the window. It
  // has no meta-object of its own, so findChild would take any widget.
  for (const QObject* child : window->children()) {
    if (const auto* safeArea = dynamic_cast<const WindowSafeArea*>(child)) {
      const QMargins insets = safeArea->sanitizedInsets();
      screen.paddingTop = insets.top();
      screen.paddingBottom = insets.bottom();
      break;
    }
  }
  return screen;
}

ToolPanelLayout resolveToolPanelLayout(QPointF anchor, const ToolPanelScreen& screen, double estimatedHeight,
                                       BrushSettingPanelPlacement placement, double sidePanelGap) {
  const double overlayWidth = screen.overlaySize.width();
  const double overlayHeight = screen.overlaySize.height();
  const double paddingTop = usableInset(screen.paddingTop, overlayHeight);
  const double paddingBottom = usableInset(screen.paddingBottom, overlayHeight);
  const bool below = placement == BrushSettingPanelPlacement::belowAnchor;

  // A phone uses a fixed 18 in place of the bottom inset. An overlay 800 high ends at 770 on a
  // phone, and at 754 elsewhere with an inset of 34. The inner max keeps the clamp's upper bound
  // from falling below 92.
  const double bottomLimit =
      std::clamp(overlayHeight - (12 + (screen.phone ? 18 : paddingBottom)), 92.0, std::max(92.0, overlayHeight));
  const double width = panelWidth(overlayWidth);
  // In an overlay too narrow for both margins this equals the lower bound, which pins the panel at
  // 16.
  const double rightmostLeft = overlayWidth > width + 32 ? overlayWidth - width - 16 : 16;
  // The top inset counts only when the overlay is as high as the screen.
  const double topLimit = overlayHeight != screen.screenHeight ? 12 : paddingTop + 12;
  const double left = std::clamp(below ? anchor.x() - width / 2 : anchor.x() + sidePanelGap, 16.0, rightmostLeft);
  // With a bottom limit of 754 the top stops at 594 off a phone, leaving 160 for the panel. The
  // max keeps the next clamp's bounds in order.
  const double lowestTop = std::max(bottomLimit - (screen.phone ? 120 : 160), topLimit);
  const double top = std::clamp(below ? anchor.y() + (screen.phone ? 2 : 15) : anchor.y() - estimatedHeight / 2,
                                topLimit, lowestTop);
  const double maxHeight = std::clamp(bottomLimit - top, 80.0, std::max(80.0, overlayHeight));
  return {.left = left, .top = top, .width = width, .maxHeight = maxHeight};
}
