#pragma once

#include <QObject>

class QWidget;

// Hands a canvas's pointer events (down, move, up, hover, cancel) to the
// current ShortcutInputScope, so that its stylus barrel buttons fire
// shortcuts and an action waits while a pointer is down on it. The events
// go on to the canvas unchanged.
class ShortcutCanvasScope : public QObject {
 public:
  // The canvas owns the scope.
  explicit ShortcutCanvasScope(QWidget* canvas);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
