#pragma once

#include <QPointF>
#include <Qt>

// A mouse-wheel or trackpad scroll over the viewer. scrollDelta is in
// logical pixels and positive when the user scrolls towards the end of the
// document (down or right).
struct PdfViewerScrollSignal {
  QPointF position;  // global
  QPointF localPosition;
  QPointF scrollDelta;
  Qt::KeyboardModifiers modifiers;
};
