#pragma once

#include <QRect>

// Where the main window opens on a screen: the wanted place and size, in
// logical pixels, when they lie inside the screen's available area (the
// screen less its task bars); otherwise moved and shrunk into that area, a
// small gap from its edges, so that every part of the window, its buttons
// included, can be reached.
class MainWindowGeometry {
 public:
  // The gap, in logical pixels, that a moved or shrunk window keeps from the
  // edges of the available area: the same as the usual origin's.
  static constexpr int edgeGap = 10;

  // The available area is in logical pixels, as the screen reports it: at a
  // fractional device pixel ratio its size may be rounded up past the
  // screen's last device pixel, which the ratio lets the fit leave out.
  static QRect fit(const QRect& wanted, const QRect& available, qreal devicePixelRatio);
};
