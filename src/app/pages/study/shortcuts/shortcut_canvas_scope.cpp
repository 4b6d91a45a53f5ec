/*
 * Filters the canvas's events and passes each pointer they carry to ShortcutInputScope's static
 * entry, so the canvas needs no reference to the current scope.
 */
#include "pages/study/shortcuts/shortcut_canvas_scope.h"

#include "pages/study/shortcuts/shortcut_input_scope.h"
#include "toolkit/ui/pointer_event_data.h"

#include <QWidget>

ShortcutCanvasScope::ShortcutCanvasScope(QWidget* canvas) : QObject(canvas) {
  // Without tablet tracking Qt reports pen moves only while the pen touches, so hovering would go
  // unseen.
  canvas->setAttribute(Qt::WA_TabletTracking);
  canvas->installEventFilter(this);
}

bool ShortcutCanvasScope::eventFilter(QObject* watched, QEvent* event) {
  for (const tk::PointerEventData& pointer : tk::PointerEventData::of(*event)) {
    ShortcutInputScope::handleCanvasPointer(pointer);
  }
  return QObject::eventFilter(watched, event);
}
