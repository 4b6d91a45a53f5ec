#pragma once

#include <QPointF>
#include <QSizeF>

class QWidget;

// Where a tool setting panel opens relative to its anchor point.
enum class BrushSettingPanelPlacement {
  // Centred under the anchor.
  belowAnchor,
  // To the right of the anchor, with a pointer arrow back to it.
  rightOfAnchor,
};

// What the layout rule needs to know about the overlay that holds a panel
// and the screen it lies on.
struct ToolPanelScreen {
  // The overlay's size, or the screen's while the overlay has none.
  QSizeF overlaySize;
  double screenHeight = 0;
  // The system-reserved areas at the top and bottom of the screen.
  double paddingTop = 0;
  double paddingBottom = 0;
  bool phone = false;

  // The screen of the window that holds context, which is the overlay.
  static ToolPanelScreen of(const QWidget& context);
};

// Where a panel goes, in the coordinates of the overlay that holds it.
struct ToolPanelLayout {
  double left = 0;
  double top = 0;
  double width = 0;
  // A taller body scrolls.
  double maxHeight = 0;

  friend bool operator==(const ToolPanelLayout&, const ToolPanelLayout&) = default;
};

// The layout rule every tool panel follows: as wide as the overlay allows up
// to 300, at least 16 inside both side edges, never lower than 160 (120 on a
// phone) above the bottom limit, at least 80 high. estimatedHeight only
// centres a rightOfAnchor panel on its anchor; sidePanelGap is the distance
// from the anchor to such a panel.
ToolPanelLayout resolveToolPanelLayout(QPointF anchor, const ToolPanelScreen& screen, double estimatedHeight,
                                       BrushSettingPanelPlacement placement = BrushSettingPanelPlacement::belowAnchor,
                                       double sidePanelGap = 22);
